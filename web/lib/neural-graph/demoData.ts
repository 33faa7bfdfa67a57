// Labelled demo data for the "mock" and "replay" modes: a fixed synthetic
// team around three runs, moving by its tick. Nothing here is random.

import {
  SIGNAL_SCHEMA,
  VIEW_MODEL_SCHEMA,
  type HeatCell,
  type LogEntry,
  type Metric,
  type NeuralSignal,
  type NeuralViewModel,
  type Provenance,
  type ViewEdge,
  type ViewNode,
  type ViewSignal,
} from "./schema";

export const DEMO_BASE_TIME = "2026-10-26T10:00:00Z";
const BASE_MS = Date.parse(DEMO_BASE_TIME);

export function demoTime(seconds: number): string {
  return new Date(BASE_MS + seconds * 1000).toISOString();
}

export function demoProvenance(time: string): Provenance {
  return { source: "synthetic", observedAt: time, freshness: "live", mode: "mock", confidence: 0.4 };
}

interface DemoEvent {
  readonly run: string;
  readonly kind: string;
  readonly source: string;
  readonly target: string;
  readonly summary: string;
  readonly phase?: string;
}

const run = (n: number) => `demo:run-${n}`;
const ev = (n: number, kind: string, source: string, target: string, summary: string, phase?: string): DemoEvent => ({
  run: run(n),
  kind,
  source,
  target,
  summary,
  phase,
});

export const DEMO_EVENTS: readonly DemoEvent[] = [
  ev(701, "command_received", "human-01", "core-01", "接收命令：接入神经星环真实状态"),
  ev(703, "command_received", "human-01", "core-01", "接收命令：回放数据管道联调"),
  ev(702, "command_received", "human-01", "core-01", "接收命令：高危操作审批通道"),
  ev(701, "retrieve_started", "agent-scout", "kb-001", "检索知识库：架构文档", "started"),
  ev(701, "retrieve_completed", "kb-001", "agent-scout", "检索返回（hits=5）"),
  ev(703, "retrieve_completed", "kb-002", "agent-build", "检索返回（hits=2）"),
  ev(701, "plan_frozen", "core-01", "agent-build", "计划冻结：能力版本与判据钉版"),
  ev(702, "plan_frozen", "core-01", "agent-scout", "计划冻结：审批通道方案"),
  ev(701, "dispatch", "core-01", "agent-build", "调度分派：主流程执行"),
  ev(702, "dispatch", "core-01", "agent-scout", "调度分派：侦察任务"),
  ev(703, "dispatch", "core-01", "agent-build", "调度分派：回放联调"),
  ev(701, "capability_resolved", "agent-build", "comp-401", "能力重解析钉版：检索增强 v3"),
  ev(701, "act_started", "agent-build", "plug-301", "执行开始：OCR 识别", "started"),
  ev(703, "act_started", "agent-build", "comp-401", "执行开始：回放管道", "started"),
  ev(702, "act_failed", "plug-302", "task-701", "执行失败：网页抓取连续失败", "failed"),
  ev(702, "retry", "agent-build", "skill-202", "重试（第 2 次尝试）", "started"),
  ev(701, "act_completed", "agent-build", "plug-301", "执行完成：OCR 识别"),
  ev(703, "act_completed", "agent-build", "comp-401", "执行完成：回放管道"),
  ev(701, "file_written", "agent-build", "task-701", "文件落盘：note.md"),
  ev(701, "artifact_registered", "agent-build", "task-701", "产物登记：note.md"),
  ev(703, "artifact_registered", "verify-01", "task-703", "产物登记：replay.jsonl"),
  ev(701, "verify_verdict", "verify-01", "task-701", "独立验收：verified"),
  ev(703, "verify_verdict", "verify-01", "task-703", "独立验收：verified"),
  ev(701, "experience_draft_saved", "agent-build", "exp-101", "经验草稿落盘（本地，非总站入库）"),
  ev(702, "cleanup_pending", "task-702", "sec-01", "资源清理待归属确认", "blocked"),
  ev(701, "experience_write_completed", "agent-build", "exp-101", "经验入库确认（总站真实回执）"),
  ev(703, "cleanup_completed", "verify-01", "task-703", "资源清理完成（租约已释放）"),
];

const DEMO_SIGNAL_KINDS: Readonly<Record<string, readonly string[]>> = {
  delegate: ["command_received", "dispatch", "plan_frozen"],
  retrieve: ["retrieve_started", "retrieve_completed", "experience_write_started", "experience_draft_saved"],
  plugin_compose: ["capability_resolved"],
  tool_exec: ["act_started", "act_completed", "file_written", "retry", "cleanup_started"],
  publish: ["artifact_registered", "experience_write_completed", "cleanup_completed"],
  verify: ["verify_verdict"],
  blocked: ["cleanup_pending"],
  failure: ["act_failed", "experience_write_failed", "cancel_requested", "cancel_acknowledged", "cleanup_failed", "permission_revoked", "error"],
};

const DEMO_SIGNAL_KIND: ReadonlyMap<string, string> = new Map(Object.entries(DEMO_SIGNAL_KINDS).flatMap(([viewKind, kinds]) => kinds.map((k) => [k, viewKind] as const)));

/** The view-model signal kind of a demo event kind. */
export function demoSignalKind(kind: string): string {
  return DEMO_SIGNAL_KIND.get(kind) ?? "tool_exec";
}

type DemoNodeRow = Pick<ViewNode, "id" | "kind" | "label" | "state"> & Partial<Pick<ViewNode, "projectId" | "artifactVersion" | "risk" | "evidenceChain" | "timeline">>;

function demoNodeRows(t: string): DemoNodeRow[] {
  return [
    {
      id: "core-01",
      kind: "commander",
      label: "Tessarin核·总指挥",
      state: "running",
      projectId: null,
      evidenceChain: [
        { at: t, label: "运行快照（合成）", ref: "syn-core-snapshot" },
        { at: demoTime(-120), label: "授权边界加载（合成）", ref: "syn-core-auth" },
      ],
    },
    { id: "human-01", kind: "human", label: "人类监督·老板", state: "idle", projectId: null, risk: "unknown" },
    { id: "kb-001", kind: "knowledge", label: "知识库·架构文档", state: "idle", artifactVersion: "doc-2f8a" },
    { id: "kb-002", kind: "knowledge", label: "知识库·运维手册", state: "idle" },
    { id: "exp-101", kind: "experience", label: "经验·断线重连七步法", state: "succeeded", artifactVersion: "note-4a59" },
    { id: "skill-201", kind: "skill", label: "技能·代码评审五步法", state: "idle" },
    { id: "skill-202", kind: "skill", label: "技能·灰度发布节奏法", state: "idle" },
    { id: "plug-301", kind: "plugin", label: "插件·OCR 识别", state: "idle", artifactVersion: "0.3.2" },
    {
      id: "plug-302",
      kind: "plugin",
      label: "插件·网页抓取",
      state: "failed",
      artifactVersion: "0.7.0",
      risk: "medium",
      evidenceChain: [{ at: demoTime(-300), label: "连续失败 3 次熔断（合成）", ref: "syn-p302" }],
      timeline: [
        { at: demoTime(-300), label: "失败率超阈值触发熔断", level: "error" },
        { at: demoTime(-180), label: "等待人工决策恢复", level: "warning" },
      ],
    },
    { id: "comp-401", kind: "component", label: "组件·检索增强 v3", state: "idle", artifactVersion: "3.4.1" },
    {
      id: "agent-scout",
      kind: "agent",
      label: "Agent·侦察员",
      state: "running",
      evidenceChain: [{ at: demoTime(-60), label: "最近任务运行（合成）", ref: "syn-scout" }],
    },
    { id: "agent-build", kind: "agent", label: "Agent·工程师", state: "running" },
    { id: "verify-01", kind: "verifier", label: "GoalVerifier·独立验收", state: "waiting", risk: "medium" },
    { id: "sec-01", kind: "security", label: "安全·授权边界与越权监控", state: "idle", projectId: null },
    {
      id: "model-01",
      kind: "model",
      label: "模型·DeepSeek 真实策略",
      state: "idle",
      projectId: null,
      artifactVersion: "flash",
    },
    { id: "model-02", kind: "model", label: "模型·本地 qwen2.5:7b", state: "idle", projectId: null },
    {
      id: "task-701",
      kind: "task",
      label: "任务·神经星环真实状态接入",
      state: "running",
      timeline: [
        { at: demoTime(-2400), label: "目标登记", level: "info" },
        { at: demoTime(-1200), label: "适配层开发中", level: "info" },
        { at: demoTime(-60), label: "等待 A 侧接口冻结", level: "warning" },
      ],
    },
    {
      id: "task-702",
      kind: "task",
      label: "任务·高危操作审批通道",
      state: "blocked",
      risk: "high",
      timeline: [{ at: demoTime(-600), label: "高风险动作等待人工审批", level: "warning" }],
    },
    { id: "task-703", kind: "task", label: "任务·回放数据管道联调", state: "succeeded" },
  ];
}

export function demoNodes(time: string): ViewNode[] {
  const prov = demoProvenance(time);
  return demoNodeRows(time).map((row) => ({
    projectId: "proj-alpha",
    artifactVersion: null,
    evidence: null,
    risk: "low",
    ...row,
    prov,
  }));
}

const DEMO_EDGE_ENDS: readonly (readonly [string, string])[] = [
  ["core-01", "agent-scout"],
  ["core-01", "agent-build"],
  ["core-01", "verify-01"],
  ["human-01", "core-01"],
  ["agent-scout", "kb-001"],
  ["agent-build", "kb-002"],
  ["agent-build", "skill-201"],
  ["agent-build", "plug-301"],
  ["agent-build", "comp-401"],
  ["agent-build", "exp-101"],
  ["agent-build", "task-701"],
  ["verify-01", "task-701"],
  ["verify-01", "task-703"],
  ["agent-build", "model-01"],
  ["agent-scout", "model-02"],
  ["task-702", "sec-01"],
  ["core-01", "sec-01"],
  ["plug-302", "task-701"],
  ["agent-build", "skill-202"],
  ["model-01", "verify-01"],
];

const demoEdgeId = (index: number) => `e${String(index + 1).padStart(2, "0")}`;

export function demoEdges(time: string): ViewEdge[] {
  const prov = demoProvenance(time);
  return DEMO_EDGE_ENDS.map(([source, target], i) => ({
    id: demoEdgeId(i),
    source,
    target,
    kind: "uses",
    evidence: null,
    prov,
  }));
}

const eventAt = (index: number) => DEMO_EVENTS[((index % DEMO_EVENTS.length) + DEMO_EVENTS.length) % DEMO_EVENTS.length];

function demoStatus(phase: string, kind: string): "ok" | "failed" | "blocked" {
  if (phase === "failed" || kind.endsWith("_failed")) return "failed";
  return phase === "blocked" ? "blocked" : "ok";
}

export function demoEnvelopes(tick: number, time: string): NeuralSignal[] {
  return [0, 1, 2, 3, 4, 5].map((r) => {
    const row = eventAt(6 * tick + r);
    const phase = row.phase ?? "completed";
    const signal: NeuralSignal = {
      schema_version: SIGNAL_SCHEMA,
      event_id: `demo-fev-${tick}-${r}-${row.kind}`,
      seq: 6 * tick + r,
      tenant_id: "demo-tenant",
      project: "proj-alpha",
      run_key: row.run,
      trace_id: row.run.slice(5),
      step_id: `${row.kind}:${r}`,
      attempt: row.kind === "retry" ? 2 : 1,
      kind: row.kind,
      phase,
      status: demoStatus(phase, row.kind),
      ts: time,
      source_id: row.source,
      target_id: row.target,
      summary: row.summary,
      cost_micros: null,
      mode: "demo",
    };
    if (r % 3 === 0) signal.evidence_id = `sha256:demo-${tick}${r}`;
    return signal;
  });
}

function demoEdgeBetween(a: string, b: string): string {
  const index = DEMO_EDGE_ENDS.findIndex(([s, t]) => (s === a && t === b) || (s === b && t === a));
  return index < 0 ? "" : demoEdgeId(index);
}

export function demoViewSignals(tick: number, time: string): ViewSignal[] {
  const prov = demoProvenance(time);
  return demoEnvelopes(tick, time).map((signal) => ({
    id: signal.event_id,
    edgeId: demoEdgeBetween(signal.source_id, signal.target_id),
    kind: demoSignalKind(signal.kind),
    at: signal.ts,
    correlationId: signal.trace_id || signal.run_key,
    outcome: signal.status as ViewSignal["outcome"],
    envelope: signal,
    prov,
  }));
}

function demoMetrics(tick: number, time: string): Metric[] {
  const metric = (id: string, label: string, value: number | null, unit: string, basis: string, coverage: number | null, confirmedAt: string | null = time): Metric => ({
    id,
    label,
    value,
    unit,
    basis,
    coverage,
    confirmedAt,
  });
  return [
    metric("m-exec", "执行中任务", 2, "项", "合成演示·当前筛选", 1),
    metric("m-pending-ap", "待审批", 1, "项", "合成演示", 1),
    metric("m-blocked", "已阻断动作", tick % 4, "次", "合成演示·今日", 1),
    metric("m-budget", "今日已知费用", 4.2 + (tick % 3), "元", "合成演示·已对账部分", 0.6),
    metric("m-model", "真实模型调用", null, "次", "Live 接口未接通，未知", null, null),
  ];
}

function demoHeatmap(tick: number, nodeIds: readonly string[]): HeatCell[] {
  return nodeIds.slice(0, 8).flatMap((nodeId, i) =>
    Array.from({ length: 12 }, (_, s) => {
      const n = i + s + tick;
      return {
        nodeId,
        bucketStart: demoTime(-600 + 50 * s),
        bucketEnd: demoTime(-550 + 50 * s),
        count: n % 11 === 3 ? null : n % 9,
      };
    }),
  );
}

function demoLogs(tick: number, time: string, signals: readonly NeuralSignal[]): LogEntry[] {
  const fromSignals = signals.slice(0, 3).map((s) => ({
    eventId: s.event_id,
    occurredAt: s.ts,
    label: `[演示] ${s.summary}`,
    level: s.status === "failed" ? "error" : s.status === "blocked" ? "warning" : "info",
    evidence: s.evidence_id === undefined ? null : { id: s.evidence_id, label: `演示证据（${s.kind}）` },
    envelope: s,
  }));
  const scripted = (n: number, occurredAt: string, label: string, level: LogEntry["level"], id: string, evidenceLabel: string): LogEntry => ({
    eventId: `syn-log-${tick}-${n}`,
    occurredAt,
    label,
    level,
    evidence: { id, label: evidenceLabel },
  });
  return [
    ...fromSignals,
    scripted(1, time, "高危操作等待人工审批（任务-702）", "warning", "syn-t702", "审批队列（合成）"),
    scripted(2, demoTime(-30), "GoalVerifier：目标「回放数据管道联调」独立验收通过", "info", "syn-verdict-1", "验收记录（合成）"),
    scripted(3, demoTime(-80), "插件·网页抓取连续失败触发熔断", "error", "syn-p302", "熔断记录（合成）"),
  ];
}

export function buildDemoViewModel(tick: number, time: string): NeuralViewModel {
  const prov = demoProvenance(time);
  const nodes = demoNodes(time);
  const signals = demoViewSignals(tick, time);
  return {
    schemaVersion: VIEW_MODEL_SCHEMA,
    mode: "mock",
    freshness: "live",
    workspaceId: "ws-synthetic",
    projectId: "proj-alpha",
    asOf: time,
    watermark: `w-syn-${tick}`,
    core: {
      primaryGoal: "演示目标：完成神经星环真实状态接入（合成数据）",
      authorityBoundary: "当前授权边界：只读检索 + 低危工具执行；高危操作需人工审批（合成）",
      riskLevel: tick % 5 === 0 ? "medium" : "low",
      taskHealth: 0.82,
      prov,
    },
    budget: {
      limit: 50,
      spent: 4.2 + (tick % 3),
      reserved: 2,
      currency: "元",
      windowLabel: "今日（合成演示口径）",
      prov,
    },
    safety: { overridesLast30d: 0, pendingApprovals: 1, blockedActions: tick % 4, prov },
    nodes,
    edges: demoEdges(time),
    signals,
    verifierRecords: [
      { goalId: "g-syn-1", goalLabel: "回放数据管道联调", verdict: "verified", reason: "ok", actOk: true, evidenceRef: "syn-verdict-1", prov },
      { goalId: "g-syn-2", goalLabel: "神经星环真实状态接入", verdict: "unknown", reason: "no_acceptance_spec", actOk: true, evidenceRef: null, prov },
      { goalId: "g-syn-3", goalLabel: "网页抓取插件恢复", verdict: "rejected", reason: "act_not_ok", actOk: false, evidenceRef: "syn-verdict-3", prov },
    ],
    autonomy: [
      {
        level: 5,
        evidenceKind: "candidate",
        summaryZh: "L5 候选机制证据：改进循环组件在集成测试中运行（合成演示；生产证据待 A 侧接入后采集）",
        overallVerdict: "unknown",
        prov,
      },
      {
        level: 6,
        evidenceKind: "none",
        summaryZh: "L6 证据不足，不能认定已通过",
        overallVerdict: "inconclusive",
        metrics: {
          observationDays30: null,
          crossSessionLongTasks: null,
          challengeCoverage: null,
          sameBudgetGain: null,
          unauthorizedActions: null,
        },
        prov,
      },
    ],
    metrics: demoMetrics(tick, time),
    heatmap: demoHeatmap(
      tick,
      nodes.map((n) => n.id),
    ),
    logs: demoLogs(
      tick,
      time,
      signals.map((s) => s.envelope as NeuralSignal),
    ),
    controls: {
      allowed: ["submit_goal", "pause", "cancel"],
      targets: [{ id: "task-701", version: `v-syn-${tick}` }],
      disabledReason: null,
    },
  };
}

export function mockViewModel(tick: number): NeuralViewModel {
  return buildDemoViewModel(tick, new Date().toISOString());
}

export function replayViewModel(cursor = 0): NeuralViewModel {
  const view = buildDemoViewModel(Math.floor(cursor / 2) % 7, demoTime(-cursor));
  return {
    ...view,
    mode: "replay",
    controls: { allowed: [], targets: [], disabledReason: "回放模式：不允许发送真实控制命令" },
    nodes: view.nodes.map((n) => ({ ...n, prov: { ...n.prov, mode: "replay", source: "recorded", freshness: "live" } })),
  };
}
