// One run of the neural tab's data procedure, for one data mode, tenant,
// runtime, bridge and audit store: a demo source in the demo modes; in the
// backend modes the snapshot, then (desktop only) the live "neural-frame"
// subscription with its replay, watchdog and randomised back-off. A run
// never outlives its clean-up: every late completion finds it dead.

import type { AuditStore } from "../../audit/auditStore";
import { errorText } from "../../bridge/errors";
import { FRAMES, LAST } from "../../bridge/generated/contract";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { NeuralFrame } from "../../bridge/replies";
import type { RuntimeId } from "../../bridge/runtime";
import { SignalDedupeWindow } from "../model/dedupe";
import { applyFrame, applySignal, isCatchup } from "../model/reducers";
import { isNeuralSignal, isNeuralSnapshot, isNonEmptyText, isObject, listOf, type NeuralSignal, type NeuralSnapshot } from "../../lib/neural-graph/schema";
import { createNeuralSource, type NeuralSource } from "../../lib/neural-graph/sources";
import { STREAMS, tapStream, type FrameListen, type StreamTap } from "../../lib/streams/streams";
import { FramePace } from "./framePace";
import { isPermissionFailure, sequenceOf } from "./sequence";
import type { TabStore } from "./tabStore";

export const HEARTBEAT_TIMEOUT_MS = 25000;
export const RECONNECT_BASE_MS = 2500;
export const RECONNECT_MAX_MS = 20000;
export const WATCHDOG_PERIOD_MS = 5000;
const DEDUPE_CAPACITY = 2000;
/** Frames kept while a subscribe is in flight, as many as the native replay buffer holds twice. */
const EARLY_LIMIT = 512;
/** The gap between the page's requests for events while a flood lasts. */
export const FLOOD_EVENT_GAP_MS = 500;

export type NeuralBridge = Pick<
  NativeBridge,
  "app_get_config" | "neural_get_snapshot" | "neural_connect_events" | "neural_replay_frames" | "neural_disconnect_events" | "capability_plan_preview"
>;

export type AuditSink = Pick<AuditStore, "append">;

/** Time and timers, injected so tests drive them. */
export interface TabClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
  random(): number;
}

export const browserClock: TabClock = {
  now: () => Date.now(),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
  random: () => Math.random(),
};

/** The highest sequence seen per stream, kept across runs so a return to the tab resumes where it left. */
export class ResumePoints {
  private readonly seqs = new Map<string, number>();

  static key(baseUrl: string, tenant: string): string {
    return `${baseUrl}\n${tenant}`;
  }

  get(key: string): number {
    return this.seqs.get(key) ?? -1;
  }

  set(key: string, seq: number): void {
    if (seq > this.get(key)) this.seqs.set(key, seq);
  }
}

export interface RunInputs {
  bridge: NeuralBridge;
  audit: AuditSink;
  dataMode: string;
  tenant: string;
  runtime: RuntimeId;
}

export interface RunDeps {
  /** Registers a "neural-frame" listener; returns its remover. */
  listenFrames: FrameListen;
  /** Raises the window event that clears a revoked run's pulses on the stage. */
  raiseRevoke(runKey: string): void;
  /** Takes the page's events at most every `ms` (0: as they are run). */
  paceEvents(ms: number): void;
  clock: TabClock;
  resume: ResumePoints;
}

export const isDemoMode = (mode: string): mode is "mock" | "replay" => mode === "mock" || mode === "replay";

const STREAM_ENDS: readonly string[] = LAST.neural;
const NOT_SIGNALS: readonly string[] = ["snapshot", "error", "pulse", "log"];
/** What a flood never drops: a stream's end, a revocation and an authoritative snapshot. */
const NEVER_DROPPED: readonly string[] = [...STREAM_ENDS, "permission_revoked", "snapshot"];

const frameCounter = (frame: NeuralFrame): number | undefined => (typeof frame.frames === "number" && Number.isFinite(frame.frames) ? frame.frames : undefined);

/**
 * One subscription's frames from its three roads (kept before its handle was
 * known, replayed, waited during the replay), each once and in the order the
 * reader emitted them: by its count, the closing frame (which repeats the
 * last count and is never replayed) last.
 */
export function inEmissionOrder(frames: readonly NeuralFrame[]): NeuralFrame[] {
  const counted = new Map<number, NeuralFrame>();
  const uncounted: NeuralFrame[] = [];
  let end: NeuralFrame | undefined;
  for (const frame of frames) {
    const counter = frameCounter(frame);
    if (STREAM_ENDS.includes(frame.event)) end ??= frame;
    else if (counter === undefined) uncounted.push(frame);
    else if (!counted.has(counter)) counted.set(counter, frame);
  }
  const ordered = [...counted.entries()].sort((a, b) => a[0] - b[0]).map(([, frame]) => frame);
  return [...ordered, ...uncounted, ...(end ? [end] : [])];
}

/** A frame as far as the tab reads it; anything else is no frame. */
function asFrame(payload: unknown): NeuralFrame | undefined {
  if (!isObject(payload) || typeof payload.handleId !== "string" || typeof payload.event !== "string") return undefined;
  return payload as unknown as NeuralFrame;
}

const jsonText = (value: unknown): string => {
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value);
  }
};

export class NeuralRun {
  private alive = true;
  private demo: NeuralSource | undefined;
  /** The current subscription's frames, listened to from before its start. */
  private tap: StreamTap<string> | undefined;
  private watchdog: unknown;
  private retryTimer: unknown;
  private handle: string | undefined;
  private cursor: string | undefined;
  private lastFrameAt = 0;
  private delay = RECONNECT_BASE_MS;
  private generation = 0;
  private watermark = -1;
  private highestSeq = -1;
  private readonly dedupe = new SignalDedupeWindow(DEDUPE_CAPACITY);
  private readonly revokedRuns = new Set<string>();
  private catchupCount = 0;
  private unresolvedCount = 0;
  private sourceInfo: { url: string; fetchedAt: string } | undefined;
  private resumeKey: string | undefined;
  /**
   * Frames that arrive while a subscribe is in flight: the reader runs before
   * the command replies, and a stream that ends that early takes its replay
   * buffer with it, so the subscription's tap keeps them until the new
   * handle is known, and they wait here for its replay.
   */
  private early: NeuralFrame[] | undefined;
  private earlyDropped = false;
  /**
   * Frames of the current handle that wait: while its replay is in flight
   * (the replay holds every frame emitted so far, those among them too, so
   * each is handled once and in the order it was emitted), or for the next
   * turn while more come than a turn takes.
   */
  private readonly pace: FramePace;

  constructor(
    private readonly store: TabStore,
    readonly inputs: RunInputs,
    private readonly deps: RunDeps,
  ) {
    this.pace = new FramePace(
      deps.clock,
      (f) => !NEVER_DROPPED.includes(f.event),
      (frames) => this.acceptAll(frames),
      (notice) => {
        // while a flood lasts the page takes what a few turns draw, and the
        // rest waits at the console, which reads the stream no further
        this.deps.paceEvents(notice === "" ? 0 : FLOOD_EVENT_GAP_MS);
        this.store.patch({ notice });
      },
    );
  }

  start(): void {
    const { dataMode } = this.inputs;
    this.store.beginRun(dataMode);
    this.store.evidence.clear();
    if (isDemoMode(dataMode)) {
      this.store.patch({ subscription: "off", dataState: "none", message: "", notice: "" });
      this.demo = createNeuralSource(dataMode);
      this.demo.start({
        onSnapshot: (view) => {
          if (!this.alive) return;
          this.store.setDemoView(view);
          this.store.patch({ loadStatus: "ok" });
        },
        onError: () => {
          if (this.alive) this.store.patch({ loadStatus: "reconnecting" });
        },
      });
      return;
    }
    this.store.clearView();
    // a new run never shows the previous run's failure
    this.store.patch({ loadStatus: "empty", message: "", dataState: "none", subscription: "off", notice: "" });
    void this.initialLoad();
  }

  cleanup(): void {
    this.alive = false;
    this.demo?.stop();
    this.deps.clock.clearTimeout(this.retryTimer);
    this.deps.clock.clearInterval(this.watchdog);
    this.retryTimer = undefined;
    this.watchdog = undefined;
    this.stopTap();
    if (this.handle !== undefined) this.disconnect(this.handle);
    this.handle = undefined;
    this.early = undefined;
    this.pace.clear();
    this.deps.paceEvents(0);
  }

  // ---- initial load ----

  private async initialLoad(): Promise<void> {
    if (!this.alive) return;
    const { bridge, tenant, dataMode, runtime } = this.inputs;
    let baseUrl: string;
    try {
      baseUrl = await this.apiBase();
    } catch (err) {
      if (!this.alive) return;
      this.store.patch({ loadStatus: "offline", message: errorText(err) });
      this.backoff(() => void this.initialLoad());
      return;
    }
    if (!this.alive) return;
    let snapshot: unknown;
    try {
      snapshot = await bridge.neural_get_snapshot({ baseUrl, tenantId: tenant });
    } catch (err) {
      if (!this.alive) return;
      const text = errorText(err);
      if (isPermissionFailure(text)) return this.permissionStop(text);
      this.store.patch({ loadStatus: "offline", message: text });
      this.audit("error", `neural_get_snapshot 失败（退避重试中）: ${text.slice(0, 100)}`);
      this.backoff(() => void this.initialLoad());
      return;
    }
    if (!this.alive) return;
    if (snapshot === null || snapshot === undefined) {
      this.store.clearView();
      this.store.patch({ loadStatus: "empty", message: dataMode === "live" ? "远程接口未接通（空态）" : "本地受控接口未接通（空态）" });
      return;
    }
    if (!isNeuralSnapshot(snapshot)) {
      this.store.patch({ loadStatus: "empty", message: "响应结构未识别（拒猜）" });
      this.audit("error", "neural 快照结构未识别");
      return;
    }
    this.takeSnapshot(baseUrl, snapshot);
    this.store.patch({ loadStatus: "ok", message: "" });
    this.audit("api_summary", `neural_get_snapshot ${baseUrl} 租户 ${tenant} 成功（节点 ${listOf(snapshot.nodes).length}）`);
    this.resumeKey = ResumePoints.key(baseUrl, tenant);
    this.raiseSeq(this.deps.resume.get(this.resumeKey));
    if (runtime === "deskhost") void this.subscribe();
  }

  private async apiBase(): Promise<string> {
    const config = await this.inputs.bridge.app_get_config();
    const base = isObject(config) ? config.apiBaseUrl : undefined;
    return typeof base === "string" ? base : "";
  }

  private takeSnapshot(url: string, snapshot: NeuralSnapshot): void {
    this.sourceInfo = { url, fetchedAt: this.isoNow() };
    this.store.setSnapshot(snapshot);
  }

  private permissionStop(text: string): void {
    this.deps.clock.clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.handle = undefined;
    this.early = undefined;
    this.pace.clear();
    this.store.clearView();
    this.store.patch({ subscription: "off", loadStatus: "permission", message: text });
    this.audit("error", `身份被拒（停止重连）: ${text.slice(0, 120)}`);
  }

  // ---- subscription ----

  /** The silence watchdog, once per run. */
  private ensureWatchdog(): void {
    if (this.watchdog !== undefined || !this.alive) return;
    this.watchdog = this.deps.clock.setInterval(() => this.checkSilence(), WATCHDOG_PERIOD_MS);
  }

  /** A new subscription's frames, kept (as many as EARLY_LIMIT) until its handle is known. */
  private newTap(): StreamTap<string> {
    this.stopTap();
    this.tap = tapStream(STREAMS.neuralEvents, (payload) => this.onEvent(payload), { keep: EARLY_LIMIT, listen: this.deps.listenFrames });
    return this.tap;
  }

  private stopTap(): void {
    this.tap?.stop();
    this.tap = undefined;
  }

  private async subscribe(): Promise<void> {
    if (!this.alive || this.handle !== undefined) return;
    const { bridge, tenant } = this.inputs;
    const gen = this.generation;
    let handleId: string;
    let tap: StreamTap<string> | undefined;
    try {
      this.ensureWatchdog();
      if (!this.alive) return;
      this.store.patch({ subscription: this.cursor !== undefined ? "reconnecting" : "connecting" });
      tap = this.newTap();
      const args: Record<string, string> = { baseUrl: await this.apiBase(), tenantId: tenant, streamVersion: "3" };
      if (!this.alive) return;
      if (this.highestSeq >= 0) args.lastEventId = String(this.highestSeq);
      const reply = await bridge.neural_connect_events(args);
      const id = isObject(reply) ? reply.handleId : undefined;
      if (typeof id !== "string" || id === "") throw new Error("neural_connect_events 未返回 handleId");
      handleId = id;
    } catch (err) {
      if (tap && this.tap === tap) this.stopTap();
      if (!this.alive) return;
      const text = errorText(err);
      if (isPermissionFailure(text)) return this.permissionStop(text);
      this.store.patch({ subscription: "reconnecting" });
      this.backoff(() => void this.subscribe());
      return;
    }
    if (!this.alive || this.generation !== gen || this.tap !== tap) {
      if (this.tap === tap) this.stopTap();
      this.disconnect(handleId);
      return;
    }
    this.handle = handleId;
    const kept = tap.known(handleId);
    this.early = kept.frames.flatMap((payload) => asFrame(payload) ?? []);
    this.earlyDropped = kept.dropped;
    this.lastFrameAt = this.deps.clock.now();
    this.delay = RECONNECT_BASE_MS;
    this.store.patch({ subscription: "open" });
    const at = this.cursor !== undefined ? `·cursor ${this.cursor}` : "";
    this.audit("api_summary", `SSE 订阅建立（${handleId}·租户 ${tenant}${at}）`);
    await this.replay(handleId);
  }

  /** The handle's frames so far: kept early, replayed, and those that waited meanwhile. */
  private async replay(handleId: string): Promise<void> {
    const { bridge, tenant } = this.inputs;
    const early = (this.early ?? []).filter((f) => f.handleId === handleId);
    let lost = this.earlyDropped;
    this.early = undefined;
    this.pace.hold(handleId);
    const replayed: NeuralFrame[] = [];
    try {
      const reply = await bridge.neural_replay_frames(handleId);
      lost ||= isObject(reply) && reply.overflowed === true;
      for (const payload of listOf(isObject(reply) ? reply.frames : undefined)) {
        const frame = asFrame(payload);
        if (frame?.handleId === handleId) replayed.push(frame);
      }
    } catch {
      // the frames kept and those that waited still follow
    }
    const waited = this.pace.release(handleId, early.length + replayed.length);
    this.acceptAll(inEmissionOrder([...early, ...replayed, ...waited]));
    if (!lost || !this.alive) return;
    this.audit("error", "SSE 首帧缓冲溢出（丢帧缺口），取新权威快照恢复");
    try {
      const baseUrl = await this.apiBase();
      const snapshot = await bridge.neural_get_snapshot({ baseUrl, tenantId: tenant });
      if (this.alive && isNeuralSnapshot(snapshot)) this.takeSnapshot(baseUrl, snapshot);
    } catch {
      // the next stream end or overflow tries again
    }
  }

  private current(handleId: string): boolean {
    return this.alive && this.handle === handleId;
  }

  private checkSilence(): void {
    if (!this.alive) return;
    this.pace.calm();
    if (this.handle === undefined) return;
    if (this.deps.clock.now() - this.lastFrameAt <= HEARTBEAT_TIMEOUT_MS) return;
    const old = this.handle;
    this.handle = undefined;
    this.pace.clear();
    this.stopTap();
    this.store.patch({ subscription: "reconnecting" });
    this.audit("error", "心跳超时（>25s 无帧），重连中");
    this.disconnect(old);
    this.backoff(() => void this.subscribe());
  }

  private disconnect(handleId: string): void {
    try {
      this.inputs.bridge.neural_disconnect_events(handleId).catch(() => undefined);
    } catch {
      // a failed disconnect changes nothing here
    }
  }

  /** Schedules f after the current base, randomised to 0.7–1.3 of it; the base doubles up to 20 s. */
  private backoff(f: () => void): void {
    const { clock } = this.deps;
    const wait = this.delay * (0.7 + 0.6 * clock.random());
    clock.clearTimeout(this.retryTimer);
    this.retryTimer = clock.setTimeout(() => {
      this.retryTimer = undefined;
      f();
    }, wait);
    this.delay = Math.min(2 * this.delay, RECONNECT_MAX_MS);
  }

  // ---- frames ----

  /**
   * A frame of the current subscription, its handle known (frames before
   * went to `early`): handled at once while the turn has room, else kept
   * behind those that wait.
   */
  private onEvent(payload: unknown): void {
    const frame = asFrame(payload);
    if (!this.alive || !frame || frame.handleId !== this.handle) return;
    this.lastFrameAt = this.deps.clock.now();
    if (this.pace.admit(frame)) this.accept(frame);
  }

  /** Frames of one handle in order, as long as it is the current one, told as one change. */
  private acceptAll(frames: readonly NeuralFrame[]): void {
    this.store.together(() => {
      for (const frame of frames) {
        if (!this.current(frame.handleId)) break;
        this.accept(frame);
      }
    });
  }

  private accept(frame: NeuralFrame): void {
    const { event, data } = frame;
    this.lastFrameAt = this.deps.clock.now();
    if (STREAM_ENDS.includes(event)) return this.streamEnded(frame);
    if (event === "page_info") this.raiseSeq(sequenceOf(isObject(data) ? data.next_since : undefined));
    if (isNonEmptyText(frame.cursor)) this.cursor = frame.cursor;
    const dataState = this.store.current.dataState;
    if (event === "heartbeat" || event === "page_info") {
      if (dataState !== "none") this.store.patch({ dataState: "live" });
      return;
    }
    if (event === "snapshot") {
      const w = sequenceOf(isObject(data) ? data.watermark : undefined);
      const syncing = dataState === "live" ? "live" : "syncing";
      if (w >= 0 && w < this.watermark) {
        this.audit("api_summary", `丢弃旧快照帧（watermark ${w} < 当前 ${this.watermark}）`);
        this.store.patch({ dataState: syncing });
        return;
      }
      if (w >= 0) this.watermark = w;
      this.store.patch({ dataState: syncing });
    } else {
      this.store.patch({ dataState: "live" });
    }
    if (!NOT_SIGNALS.includes(event) && isNeuralSignal(data)) {
      this.signal(data, frame.seq, event);
      this.batchAudits();
      return;
    }
    if (event === "permission_revoked") {
      const run = isObject(data) && data.run_key !== undefined && data.run_key !== null ? String(data.run_key) : "";
      if (run !== "") this.revoke(run);
      this.audit("verification", `权限撤销帧：run ${run || "?"} 数据下线（证据索引与场景光束同步清除）`);
    }
    if (event === "error") {
      const text = jsonText(data);
      this.store.patch({ message: `服务端错误帧：${text.slice(0, 80)}` });
      this.audit("error", `SSE error 帧：${text.slice(0, 120)}`);
    }
    const snapshot = this.store.backendSnapshot;
    if (snapshot && this.sourceInfo) this.store.setSnapshot(applyFrame(snapshot, { kind: event, data, seq: frame.seq }));
  }

  private streamEnded(frame: NeuralFrame): void {
    const old = this.handle;
    this.handle = undefined;
    this.pace.clear();
    this.stopTap();
    this.generation += 1;
    this.store.patch({ subscription: "reconnecting" });
    const cursor = isNonEmptyText(frame.cursor) ? frame.cursor : "无";
    this.audit("api_summary", frame.event === FRAMES.neural.overrun ? `SSE 缓冲超限断开（cursor=${cursor}），重连中` : `SSE 断流（cursor=${cursor}），重连中`);
    if (old !== undefined) this.disconnect(old);
    this.backoff(() => void this.subscribe());
  }

  private signal(e: NeuralSignal, frameSeq: unknown, event: string): void {
    const { tenant } = this.inputs;
    if (e.tenant_id !== "" && e.tenant_id !== tenant) {
      this.audit("error", `丢弃跨租户 V3 帧（tenant=${e.tenant_id.slice(0, 24)}≠当前 ${tenant}）`);
      return;
    }
    if (event !== e.kind) {
      this.audit("error", `丢弃事件名/信封 kind 不一致帧（event=${event.slice(0, 32)}≠kind=${e.kind.slice(0, 32)}）`);
      return;
    }
    const runKey = e.run_key;
    if (runKey !== "" && this.revokedRuns.has(runKey)) return;
    if (!this.dedupe.admit(e.event_id)) return;
    this.raiseSeq(e.seq !== undefined ? sequenceOf(e.seq) : sequenceOf(frameSeq));
    if (e.kind === "permission_revoked" && runKey !== "") this.revoke(runKey);
    if (!this.revokedRuns.has(runKey)) {
      this.store.evidence.store({
        ...(runKey !== "" ? { runKey } : {}),
        eventId: e.event_id,
        stepId: e.step_id,
        traceId: e.trace_id,
        kind: e.kind,
        ...(e.evidence_id !== undefined ? { evidenceId: e.evidence_id } : {}),
      });
    }
    const catchup = isCatchup(e, this.deps.clock.now());
    const snapshot = this.store.backendSnapshot;
    if (!snapshot || !this.sourceInfo) return;
    const result = applySignal(snapshot, e, catchup);
    if (catchup) this.catchupCount += 1;
    if (result.unresolved) this.unresolvedCount += 1;
    if (result.revokedRunKey !== undefined && result.revokedCleared) {
      const { pulses, logs } = result.revokedCleared;
      this.audit("verification", `run ${result.revokedRunKey.slice(0, 48)} 数据下线：清旧脉冲 ${pulses} 条/旧日志 ${logs} 条（证据索引与场景光束同步清除）`);
    }
    this.store.setSnapshot(result.model);
  }

  private batchAudits(): void {
    if (this.catchupCount > 0 && this.catchupCount % 100 === 0) {
      this.audit("api_summary", `V3 历史积压 ${this.catchupCount} 条已归档日志（事实时间 >30s，不重播流光）`);
      this.catchupCount = 0;
    }
    if (this.unresolvedCount >= 20) {
      this.audit("api_summary", `V3 ${this.unresolvedCount} 条路径未解析（source/target 无快照对应边——日志可审计）`);
      this.unresolvedCount = 0;
    }
  }

  private revoke(runKey: string): void {
    this.revokedRuns.add(runKey);
    this.store.evidence.forgetRun(runKey);
    try {
      this.deps.raiseRevoke(runKey);
    } catch {
      // the stage clears its pulses with the next model anyway
    }
    this.store.deselect(`task:${runKey}`);
  }

  private raiseSeq(n: number): void {
    if (n < 0 || n <= this.highestSeq) return;
    this.highestSeq = n;
    if (this.resumeKey !== undefined) this.deps.resume.set(this.resumeKey, n);
  }

  // ---- helpers ----

  private isoNow(): string {
    return new Date(this.deps.clock.now()).toISOString();
  }

  private audit(kind: string, summary: string): void {
    this.inputs.audit.append({ at: this.isoNow(), kind, summary });
  }
}
