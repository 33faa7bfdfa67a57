// The tab's fixed vocabulary: node status colours, event labels, panel sections.

export type NodeStatus = "idle" | "thinking" | "working" | "success" | "failed" | "blocked";

export const NODE_STATUS_COLORS: readonly { status: NodeStatus; color: string; legend: string }[] = [
  { status: "idle", color: "#30363d", legend: "空闲" },
  { status: "thinking", color: "#58a6ff", legend: "思考" },
  { status: "working", color: "#d29922", legend: "干活" },
  { status: "success", color: "#3fb950", legend: "完成" },
  { status: "failed", color: "#f85149", legend: "失败" },
  { status: "blocked", color: "#f0883e", legend: "待审批" },
];

export function statusColor(status: NodeStatus | undefined): string | undefined {
  return NODE_STATUS_COLORS.find((s) => s.status === status)?.color;
}

export const EVENT_METHOD_LABELS: Readonly<Record<string, { label: string; sets: NodeStatus; finishes: boolean }>> = {
  "tool.started": { label: "开始执行", sets: "working", finishes: false },
  "tool.finished": { label: "执行完成", sets: "success", finishes: true },
  "node.status": { label: "节点完成", sets: "success", finishes: true },
  "tool.error": { label: "执行出错", sets: "failed", finishes: true },
  "input.approval_request": { label: "等待审批", sets: "blocked", finishes: false },
};

export const methodLabel = (method: string) => (Object.hasOwn(EVENT_METHOD_LABELS, method) ? EVENT_METHOD_LABELS[method].label : method);

export type CapsSection = "artifacts" | "approvals" | "policy" | "audit" | "replay" | "eval";

export const CAPS_SECTIONS: readonly { key: CapsSection; label: string; path: string }[] = [
  { key: "artifacts", label: "📦 执行产物", path: "/api/artifacts" },
  { key: "approvals", label: "🛂 审批队列", path: "/api/approvals" },
  { key: "policy", label: "🧯 能力红线（policy）", path: "/api/policy" },
  { key: "audit", label: "📜 审计导出", path: "/api/audit/export" },
  { key: "replay", label: "🎬 执行回放（眼睛线）", path: "/api/replay/runs" },
  { key: "eval", label: "🧪 评估冒烟", path: "/api/eval/proof" },
];
