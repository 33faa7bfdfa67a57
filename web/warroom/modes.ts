// The war room's twelve display modes and the colours of node states, shared
// by the 3D scenes, the 2D painters and the screen.
import type { ViewNode } from "../lib/neural-graph/schema";

export type WarRoomModeKey = "flat" | "ring" | "neural" | "forge" | "nebula" | "orbit" | "grid" | "ion" | "radar" | "matrix" | "hive" | "waterfall";

export interface WarRoomModeInfo {
  key: WarRoomModeKey;
  name: string;
  icon: string;
  dim: "3D" | "2D";
}

/** In the order of the mode bar; the first is the initial mode. */
export const WAR_ROOM_MODES: readonly WarRoomModeInfo[] = [
  { key: "flat", name: "立体组织", icon: "🏛️", dim: "3D" },
  { key: "ring", name: "神经星环", icon: "🪐", dim: "3D" },
  { key: "neural", name: "神经星云", icon: "🧠", dim: "3D" },
  { key: "forge", name: "视界熔炉", icon: "🔥", dim: "3D" },
  { key: "nebula", name: "星云粒子", icon: "🌌", dim: "3D" },
  { key: "orbit", name: "轨道星系", icon: "🌐", dim: "3D" },
  { key: "grid", name: "光网", icon: "🔷", dim: "3D" },
  { key: "ion", name: "离子回路", icon: "⚡", dim: "2D" },
  { key: "radar", name: "雷达扫描", icon: "📡", dim: "2D" },
  { key: "matrix", name: "矩阵雨", icon: "💠", dim: "2D" },
  { key: "hive", name: "蜂巢网格", icon: "⬡", dim: "2D" },
  { key: "waterfall", name: "数据瀑布", icon: "🌊", dim: "2D" },
];

export const WAR_3D_MODES: ReadonlySet<string> = new Set(WAR_ROOM_MODES.filter((m) => m.dim === "3D").map((m) => m.key));

export const WAR_STATE_COLORS: Readonly<Record<string, string>> = {
  idle: "#3a4556",
  queued: "#d29922",
  running: "#58a6ff",
  waiting: "#c9a7ff",
  succeeded: "#3fb950",
  failed: "#f85149",
  cancelled: "#8b98a9",
  blocked: "#f0883e",
  unknown: "#3a4556",
};

/** The colour of a state; a state outside the table is painted as idle. */
export function warStateColor(state: string): string {
  return Object.hasOwn(WAR_STATE_COLORS, state) ? WAR_STATE_COLORS[state] : WAR_STATE_COLORS.idle;
}

/** What the war room reads of a node. */
export type WarNode = Pick<ViewNode, "id" | "kind" | "label" | "state">;

/** What the war room reads of a view model. */
export interface WarSnapshot {
  nodes: readonly WarNode[];
}

export const isIdle = (node: WarNode) => node.state === "idle";

/** The first `count` characters of a label (code points, so no half characters). */
export const cut = (label: string, count: number) => [...label].slice(0, count).join("");
