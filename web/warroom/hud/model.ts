// The HUD's show figures, all pure: exact counts by state, and progress,
// loads, rates and event lines generated from the tick counter k.
import { cut, type WarNode } from "../modes";
import { warKindLabel, warStateBadge } from "./texts";

export const HUD_TICK_MS = 1400;
export const HUD_EVENTS = 9;

export interface HudAgent {
  node: WarNode;
  hue: number;
  progress: number;
}

const ARRAY_KINDS = new Set(["agent", "commander", "verifier"]);

/** Agents, commanders and verifiers (every node when there are none), at most eight. */
export function agentArray(nodes: readonly WarNode[], k: number): HudAgent[] {
  const picked = nodes.filter((n) => ARRAY_KINDS.has(n.kind));
  return (picked.length > 0 ? picked : nodes).slice(0, 8).map((node, p) => ({
    node,
    hue: (47 * p + 190) % 360,
    progress: node.state === "idle" ? 0 : Math.round(55 + 40 * Math.sin(0.9 * k + 1.7 * p)),
  }));
}

export interface HudStage {
  name: string;
  load: number;
  state: "RUN" | "STEP" | "QUEUE";
}

export const stageState = (load: number): HudStage["state"] => (load > 46 ? "RUN" : load > 12 ? "STEP" : "QUEUE");

export function pipeline(nodes: readonly WarNode[], stages: readonly string[], k: number): HudStage[] {
  const a = nodes.filter((n) => n.state === "running" || n.state === "waiting").length;
  return stages.map((name, g) => {
    const raw = a > 0 ? Math.max(4, Math.round((a / 6) * 100 * (0.6 + 0.4 * Math.sin(0.8 * k + 1.1 * g)))) : Math.round(4 + 3 * Math.sin(0.5 * k + g));
    const load = Math.min(99, raw);
    return { name, load, state: stageState(load) };
  });
}

export interface HudCounts {
  active: number;
  done: number;
  run: number;
  queue: number;
  fail: number;
  nodes: number;
}

export function hudCounts(nodes: readonly WarNode[]): HudCounts {
  const count = (...states: string[]) => nodes.filter((n) => states.includes(n.state)).length;
  return {
    active: nodes.filter((n) => n.state !== "idle").length,
    done: count("succeeded"),
    run: count("running"),
    queue: count("queued", "waiting"),
    fail: count("failed", "blocked"),
    nodes: nodes.length,
  };
}

export const twoDigits = (n: number) => String(n).padStart(2, "0");

/** Local time as hh:mm:ss. */
export const clockText = (at: Date) => `${twoDigits(at.getHours())}:${twoDigits(at.getMinutes())}:${twoDigits(at.getSeconds())}`;

export interface HudEvent {
  ts: string;
  who: string;
  verb: string;
  note: string;
}

export function hudEvent(node: WarNode, verb: string, at: Date): HudEvent {
  const badge = warStateBadge(node.state).text;
  return {
    ts: clockText(at),
    who: cut(node.label, 10),
    verb,
    note: badge === "IDLE" ? "待命 · 池空闲" : `${badge} · ${warKindLabel(node.kind)}回报`,
  };
}

/** The newest event in front, at most nine kept. */
export const pushEvent = (events: readonly HudEvent[], event: HudEvent) => [event, ...events].slice(0, HUD_EVENTS);

export const dataLabel = (dataMode: string) => (dataMode === "controlled" || dataMode === "live" ? "生产数据 · 受控接入" : "示例数据 · 本地模拟");

/** "# radar.py · 巡扫识别" → "RADAR.PY" */
export function codeFileName(firstLine: string): string {
  return firstLine.replace(/^# /, "").split("·")[0].trim().toUpperCase();
}

export const sparkLit = (k: number, p: number, v: number) => (Math.sin(1.3 * k + p + 2.3 * v) + 1) / 2 > 0.72;

export const tokenRate = (k: number) => `${(1.7 + 0.4 * Math.sin(0.6 * k)).toFixed(1)}k`;

/** Frames per second: counts frames and settles the rate once a second or more has passed. */
export class FrameRateMeter {
  rate = 60;
  private frames = 0;
  private since: number | undefined;

  frame(now: number): void {
    if (this.since === undefined) {
      this.since = now;
      return;
    }
    this.frames++;
    const elapsed = now - this.since;
    if (elapsed >= 1000) {
      this.rate = Math.round((this.frames * 1000) / elapsed);
      this.frames = 0;
      this.since = now;
    }
  }

  /** After a pause the next second starts afresh. */
  restart(): void {
    this.frames = 0;
    this.since = undefined;
  }
}
