// The commander core's status strip: goal, authority boundary, risk, task
// health, budget and safety counters. A value the source lacks reads "未知".

import type { NeuralViewModel, RiskLevel } from "../../lib/neural-graph/schema";

const RISK_GLYPHS: Readonly<Record<string, string>> = { high: "⚠", medium: "△" };
export const RISK_LABELS: Readonly<Record<RiskLevel, string>> = { low: "低风险", medium: "中风险", high: "高风险", unknown: "风险未知" };
const BOUNDARY_PREFIX = "当前授权边界：";

const Unknown = () => <b className="orvn-unknown">未知</b>;

export function NeuralCoreStrip({ data }: { data: NeuralViewModel }) {
  const { core, budget, safety } = data;
  const boundary = core.authorityBoundary.startsWith(BOUNDARY_PREFIX) ? core.authorityBoundary.slice(BOUNDARY_PREFIX.length) : core.authorityBoundary;
  const risk = RISK_LABELS[core.riskLevel] ?? RISK_LABELS.unknown;
  const budgetSource = budget.prov.source === "synthetic" ? "合成演示" : "服务端口径";
  return (
    <div className="orvn-corestrip" data-testid="core-status" role="status">
      <span className="orvn-corestrip-tag">Tessarin核</span>
      <span className="orvn-corestrip-goal" title={`${core.primaryGoal}｜观测 ${core.prov.observedAt ?? "未知"}`}>
        ◎ {core.primaryGoal}
      </span>
      <span className="orvn-corestrip-item" title={core.authorityBoundary}>
        边界：{boundary}
      </span>
      <span className={`orvn-badge orvn-risk-${core.riskLevel}`} title="Tessarin核风险等级（来源见悬浮）">
        {RISK_GLYPHS[core.riskLevel] ?? "○"} {risk}
      </span>
      <span className="orvn-corestrip-item" title="任务健康度（0..1；来源标注）">
        健康度 {core.taskHealth === null ? <Unknown /> : `${Math.round(core.taskHealth * 100)}%`}
      </span>
      <span className="orvn-corestrip-item" title={`${budget.windowLabel}｜${budgetSource}`}>
        预算 {budget.spent === null || budget.limit === null ? <Unknown /> : `${budget.spent}/${budget.limit}${budget.currency}`}
      </span>
      <span className="orvn-corestrip-item" title={`待审批 ${safety.pendingApprovals} · 阻断 ${safety.blockedActions} · 30天越权 ${safety.overridesLast30d ?? "未知"}`}>
        待审批 {safety.pendingApprovals}｜阻断 {safety.blockedActions}｜越权(30d) {safety.overridesLast30d ?? "未知"}
      </span>
      {data.mode !== "live" && <span className="orvn-badge orvn-mode-demo">演示数据</span>}
    </div>
  );
}
