// The neural view's fixed vocabulary: regions, node kinds and states,
// freshness, view modes, relations, pulse kinds and the event hue table.

export type Rgb = readonly [number, number, number];

/** The keys of a vocabulary table, in table order. */
function keysOf<T extends object>(table: T): readonly (keyof T & string)[] {
  return Object.freeze(Object.keys(table)) as (keyof T & string)[];
}

export interface RegionInfo {
  readonly label: string;
  readonly hue: number;
  readonly css: string;
  readonly rgb: Rgb;
}

export const REGIONS = {
  core: { label: "指挥核心", hue: 0, css: "#F5F7FF", rgb: [0.96, 0.97, 1] },
  knowledge: { label: "知识库", hue: 202, css: "#59BFFF", rgb: [0.35, 0.75, 1] },
  experience: { label: "经验库", hue: 44, css: "#F5C451", rgb: [0.96, 0.77, 0.32] },
  skill: { label: "技能", hue: 160, css: "#4DE0AC", rgb: [0.3, 0.88, 0.67] },
  plugin: { label: "原子插件", hue: 262, css: "#AB8BFA", rgb: [0.67, 0.55, 0.98] },
  component: { label: "组件", hue: 26, css: "#FFAB66", rgb: [1, 0.67, 0.4] },
  tool: { label: "工具与设备", hue: 183, css: "#40DDE1", rgb: [0.25, 0.87, 0.88] },
  agent: { label: "智能体与团队", hue: 327, css: "#F18BC0", rgb: [0.95, 0.55, 0.75] },
  task: { label: "任务与目标", hue: 218, css: "#DEE8F5", rgb: [0.87, 0.91, 0.96] },
} as const satisfies Record<string, RegionInfo>;
export type RegionKey = keyof typeof REGIONS;
export const REGION_KEYS = keysOf(REGIONS);

export const KIND_LABELS = {
  commander: "总指挥",
  human: "人类监督",
  agent: "智能体",
  verifier: "独立验收",
  task: "任务",
  incident: "事件",
  knowledge: "知识",
  experience: "经验",
  skill: "技能",
  plugin: "插件",
  component: "组件",
  tool: "工具",
  device: "设备",
  team: "团队",
} as const;
export type NodeKind = keyof typeof KIND_LABELS;
export const NODE_KINDS = keysOf(KIND_LABELS);

export const KIND_REGION: Readonly<Record<NodeKind, RegionKey>> = {
  commander: "core",
  human: "agent",
  agent: "agent",
  verifier: "agent",
  task: "task",
  incident: "task",
  knowledge: "knowledge",
  experience: "experience",
  skill: "skill",
  plugin: "plugin",
  component: "component",
  tool: "tool",
  device: "tool",
  team: "agent",
};

export type StateTone = "idle" | "run" | "warn" | "ok" | "err" | "unknown";

export interface StateStyle {
  readonly label: string;
  readonly glyph: string;
  readonly tone: StateTone;
}

export const STATE_STYLES = {
  idle: { label: "空闲", glyph: "○", tone: "idle" },
  queued: { label: "排队中", glyph: "◷", tone: "run" },
  running: { label: "执行中", glyph: "◉", tone: "run" },
  waiting: { label: "等待中", glyph: "⏸", tone: "warn" },
  succeeded: { label: "已成功", glyph: "✓", tone: "ok" },
  failed: { label: "已失败", glyph: "✕", tone: "err" },
  cancelled: { label: "已取消", glyph: "⊘", tone: "idle" },
  blocked: { label: "已阻塞", glyph: "⛔", tone: "err" },
  unknown: { label: "未知", glyph: "？", tone: "unknown" },
} as const satisfies Record<string, StateStyle>;
export type NodeState = keyof typeof STATE_STYLES;
export const NODE_STATES = keysOf(STATE_STYLES);

export const FRESHNESS_LABELS = {
  live: "实时",
  reconnecting: "重连中",
  stale: "数据过期",
  offline: "离线",
  unknown: "来源未知",
} as const;
export type Freshness = keyof typeof FRESHNESS_LABELS;
export const FRESHNESS_STATES = keysOf(FRESHNESS_LABELS);

export const FRESHNESS_GLYPHS: Readonly<Record<Freshness, string>> = {
  live: "◉",
  reconnecting: "↻",
  stale: "⏱",
  offline: "⊘",
  unknown: "？",
};

export const MODE_LABELS = {
  live: "实时模式",
  replay: "历史回放",
  demo: "演示数据",
} as const;
export type ViewMode = keyof typeof MODE_LABELS;
export const VIEW_MODES = keysOf(MODE_LABELS);

export const RELATION_LABELS = {
  delegates: "委派",
  uses: "使用",
  depends_on: "依赖",
  retrieves: "检索",
  verifies: "验证",
  publishes: "发布",
  belongs_to: "从属",
} as const;
export type RelationKind = keyof typeof RELATION_LABELS;
export const RELATION_KINDS = keysOf(RELATION_LABELS);

export const PULSE_KIND_LABELS = {
  dispatch: "派发",
  retrieve: "检索",
  execute: "执行",
  verify: "验证",
  publish: "发布",
  error: "出错",
} as const;
export type PulseKind = keyof typeof PULSE_KIND_LABELS;
export const PULSE_KINDS = keysOf(PULSE_KIND_LABELS);

// One hue table for stream signal kinds, view-model signal kinds and pulse kinds.
export const EVENT_HUES: Readonly<Record<string, number>> = {
  command_received: 199,
  dispatch: 43,
  plan_frozen: 43,
  plan: 43,
  retrieve: 174,
  retrieve_started: 174,
  retrieve_completed: 174,
  plugin_compose: 258,
  capability_resolved: 258,
  execute: 27,
  tool_exec: 27,
  skill_invoke: 27,
  act_started: 27,
  act_completed: 27,
  file_written: 27,
  publish: 160,
  artifact_registered: 160,
  verify: 228,
  verify_verdict: 228,
  experience: 300,
  experience_write_started: 300,
  experience_write_completed: 300,
  experience_write_failed: 300,
  experience_draft_saved: 300,
  error: 351,
  failure: 351,
  act_failed: 351,
  cancel_requested: 351,
  cancel_acknowledged: 351,
  cleanup_failed: 351,
  permission_revoked: 351,
  blocked: 38,
  retry: 38,
  cleanup_pending: 38,
  cleanup_started: 213,
  cleanup_completed: 213,
};

function hueOf(kind: string): number | undefined {
  return Object.hasOwn(EVENT_HUES, kind) ? EVENT_HUES[kind] : undefined;
}

export function pulseHue(signalKind: string | null | undefined, pulseKind: string): number {
  if (signalKind != null) return hueOf(signalKind) ?? 210;
  return hueOf(pulseKind) ?? 160;
}

/** Membership test for the `as const` vocabularies above. */
export function isOneOf<T extends string>(list: readonly T[], value: unknown): value is T {
  return typeof value === "string" && (list as readonly string[]).includes(value);
}
