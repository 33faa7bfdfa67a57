// The studio's Chinese names for kinds, tiers, risks, health, evidence grades
// and graph issues. A value no table knows is shown as it came.
import type { IssueKind } from "../lib/capabilities/catalogGraph";
import type { PlanTier } from "../lib/capabilities/rulePlanner";

/** Also the order of the kind filter. */
export const BRICK_KIND_LABELS: Readonly<Record<string, string>> = {
  skill: "技能",
  plugin: "插件",
  component: "组件",
  knowledge: "知识",
  experience: "经验",
  agent: "Agent",
  tool: "工具",
  model: "模型",
  verifier: "验证器",
};

export const TIER_ORDER: readonly PlanTier[] = ["verified", "needs_check", "missing", "to_create"];

export const TIER_LABELS: Readonly<Record<PlanTier, string>> = {
  verified: "已有且经验证",
  needs_check: "已有但待核实",
  missing: "缺失能力",
  to_create: "需创建并测试",
};

export const TIER_CLASSES: Readonly<Record<PlanTier, string>> = {
  verified: "tier-verified",
  needs_check: "tier-check",
  missing: "tier-missing",
  to_create: "tier-create",
};

export const RISK_LABELS: Readonly<Record<string, string>> = { low: "低风险", medium: "中风险", high: "高风险" };

export const HEALTH_LABELS: Readonly<Record<string, string>> = { healthy: "健康", degraded: "降级", offline: "离线", unknown: "未知" };

export const EVIDENCE_LABELS: Readonly<Record<string, string>> = {
  verified: "已验证（有证据链）",
  needs_check: "待核实",
  unverified: "未验证",
};

export const ISSUE_ORDER: readonly IssueKind[] = ["missing", "version_conflict", "circular", "unverified"];

export const ISSUE_LABELS: Readonly<Record<IssueKind, string>> = {
  missing: "缺失",
  version_conflict: "版本冲突",
  circular: "循环依赖",
  unverified: "未验证",
};

/** A table's label for a value; the fallback (the value itself unless given) when the table has none, inherited names included. */
export function labelOf(table: Readonly<Record<string, string>>, value: string, fallback = value): string {
  return Object.prototype.hasOwnProperty.call(table, value) ? table[value] : fallback;
}
