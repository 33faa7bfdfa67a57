// The desktop executor's event kinds and the labels every view of the feed
// shows for them.

export type Tone = "blue" | "cyan" | "orange" | "green" | "gray" | "red" | "purple";
export type Severity = "info" | "warning" | "block";

export interface KindInfo {
  titleZh: string;
  tone: Tone;
  severity: Severity;
}

export const DESKTOP_EVENT_KINDS = {
  task_started: { titleZh: "桌面任务开始", tone: "blue", severity: "info" },
  plan_created: { titleZh: "计划生成", tone: "blue", severity: "info" },
  plan_previewed: { titleZh: "计划预览", tone: "cyan", severity: "info" },
  approval_requested: { titleZh: "人工审批（等待）", tone: "orange", severity: "warning" },
  approval_granted: { titleZh: "审批通过", tone: "green", severity: "info" },
  approval_denied: { titleZh: "审批拒绝", tone: "gray", severity: "warning" },
  risk_blocked: { titleZh: "风险拦截", tone: "red", severity: "block" },
  action_started: { titleZh: "工具调用（进行中）", tone: "blue", severity: "info" },
  action_finished: { titleZh: "工具调用（结束）", tone: "green", severity: "info" },
  dry_run_completed: { titleZh: "演练完成", tone: "cyan", severity: "info" },
  rollback_started: { titleZh: "回滚执行", tone: "orange", severity: "warning" },
  rollback_finished: { titleZh: "回滚完成", tone: "orange", severity: "warning" },
  verification_passed: { titleZh: "验证通过", tone: "green", severity: "info" },
  verification_failed: { titleZh: "验证失败", tone: "red", severity: "block" },
  verification_unknown: { titleZh: "验证未知", tone: "gray", severity: "warning" },
  evidence_archived: { titleZh: "证据归档", tone: "cyan", severity: "info" },
  task_finished: { titleZh: "任务结束", tone: "green", severity: "info" },
  capability_discovered: { titleZh: "能力发现", tone: "purple", severity: "info" },
} as const satisfies Record<string, KindInfo>;

export type DesktopEventKind = keyof typeof DESKTOP_EVENT_KINDS;

export function isDesktopEventKind(kind: unknown): kind is DesktopEventKind {
  return typeof kind === "string" && Object.prototype.hasOwnProperty.call(DESKTOP_EVENT_KINDS, kind);
}

export interface Label {
  label: string;
  tone: Tone;
}

/** How a payload's `mode` reads: anything but a real or sandbox run is a dry run. */
export function describeRunMode(mode: unknown): Label {
  if (mode === "real") return { label: "真实执行", tone: "red" };
  if (mode === "sandbox") return { label: "沙箱", tone: "cyan" };
  return { label: "演练（dry-run）", tone: "cyan" };
}

export type PlanVerdict = "verified" | "rejected" | "unknown";

export function describeVerdict(verdict: unknown): Label {
  if (verdict === "verified") return { label: "已完成", tone: "green" };
  if (verdict === "rejected") return { label: "未达成", tone: "red" };
  if (verdict === "unknown") return { label: "待核实", tone: "orange" };
  return { label: "证据不足", tone: "gray" };
}
