// The stage's test hooks: settings a check (or the page query) puts in
// `window.__neuralDebug`, read on every "neural-debug-change", and the latest
// performance sample in `window.__neuralPerf`. Only a test build has them.

import { isObject } from "../../lib/neural-graph/schema";
import { isOneOf } from "../../lib/neural-graph/vocabulary";
import { stressTopology } from "../scene/stress";
import type { Motion, NeuralPerfSample, Quality, StressOptions } from "./renderer";

export interface StressSettings extends StressOptions {
  eventsPerSec: number;
}

export interface NeuralDebugSettings {
  shell?: boolean | null;
  decor?: boolean | null;
  quality?: Quality;
  motion?: Motion;
  stress?: StressSettings;
}

declare global {
  interface Window {
    __neuralDebug?: NeuralDebugSettings;
    __neuralPerf?: NeuralPerfSample;
  }
}

export const DEBUG_EVENT = "neural-debug-change";

const QUALITIES: readonly Quality[] = ["auto", "low", "high"];
const MOTIONS: readonly Motion[] = ["full", "reduced", "off"];
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** The global as far as it makes sense: hand-typed values of the wrong kind are left out. */
export function readDebugSettings(win: Window): NeuralDebugSettings {
  if (!__TEST_HOOKS__) return {};
  const raw: unknown = win.__neuralDebug;
  if (!isObject(raw)) return {};
  const out: NeuralDebugSettings = {};
  if (typeof raw.shell === "boolean") out.shell = raw.shell;
  if (typeof raw.decor === "boolean") out.decor = raw.decor;
  if (isOneOf(QUALITIES, raw.quality)) out.quality = raw.quality;
  if (isOneOf(MOTIONS, raw.motion)) out.motion = raw.motion;
  const stress = raw.stress;
  if (isObject(stress) && finite(stress.eventsPerSec)) {
    out.stress = { eventsPerSec: stress.eventsPerSec };
    if (finite(stress.businessNodes)) out.stress.businessNodes = stress.businessNodes;
    if (finite(stress.businessEdges)) out.stress.businessEdges = stress.businessEdges;
  }
  return out;
}

export function stressBanner(stress: StressSettings): string {
  const topology = stressTopology(stress);
  let text = `⚠ 合成压力注入中：${stress.eventsPerSec} 事件/秒`;
  if (topology) {
    text += ` · 合成业务拓扑 ${topology.nodes} 节点/${topology.edges} 边`;
    if (topology.requested) {
      text += `（请求 ${topology.requested.nodes} 节点/${topology.requested.edges} 边，已按渲染上限截取）`;
    }
  }
  return `${text}（基准数据，非业务）`;
}

function queryNumber(params: URLSearchParams, key: string): number | undefined {
  const value = Number(params.get(key));
  return params.has(key) && Number.isFinite(value) && value !== 0 ? value : undefined;
}

/**
 * `?stress=N` (with `benchNodes`, `benchEdges`) starts the stress mode: it is
 * written into the debug global and announced like a hand-made change.
 */
export function applyStressQuery(win: Window): void {
  if (!__TEST_HOOKS__) return;
  try {
    const params = new URLSearchParams(win.location.search);
    const eventsPerSec = Number(params.get("stress") ?? 0);
    if (!Number.isFinite(eventsPerSec) || eventsPerSec <= 0) return;
    const stress: StressSettings = { eventsPerSec };
    const nodes = queryNumber(params, "benchNodes");
    const edges = queryNumber(params, "benchEdges");
    if (nodes !== undefined) stress.businessNodes = nodes;
    if (edges !== undefined) stress.businessEdges = edges;
    win.__neuralDebug = { ...(isObject(win.__neuralDebug) ? win.__neuralDebug : {}), stress };
    win.dispatchEvent(new Event(DEBUG_EVENT));
  } catch {
    // a malformed query never stops the stage
  }
}

/** Keeps the latest sample where the checks and benchmarks look for it. */
export function storePerfSample(sample: NeuralPerfSample, win: Window = window): void {
  if (!__TEST_HOOKS__) return;
  try {
    win.__neuralPerf = sample;
  } catch {
    // a frozen or missing global is not the stage's concern
  }
}
