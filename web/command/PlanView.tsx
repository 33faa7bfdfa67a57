// A plan preview as the command window shows it: the server's, or the local
// rule planner's in the demo modes. It is read only; nothing here executes.
import type { PlanPreviewReply } from "../bridge/replies";
import { shown } from "../bridge/values";

const RISK: Readonly<Record<string, string>> = { high: "高风险", medium: "中风险" };
const TIER: Readonly<Record<string, string>> = { verified: "已验证", needs_check: "待核查" };

function cost(estimate: PlanPreviewReply["estimatedCost"]): string {
  if (!estimate) return "未知";
  const basis = shown(estimate.basis);
  return estimate.value === null || estimate.value === undefined ? `未知（${basis}）` : `${estimate.value} ${shown(estimate.unit)}（${basis}）`;
}

export function PlanView({ plan }: { plan: PlanPreviewReply }) {
  const steps = Array.isArray(plan.steps) ? plan.steps : [];
  const missing = Array.isArray(plan.missingCards) ? plan.missingCards : [];
  const approvals = Array.isArray(plan.humanApprovalPoints) ? plan.humanApprovalPoints : [];
  const names = missing.map((c) => shown((c as { suggestedName?: unknown } | null)?.suggestedName));
  const live = plan.provenance?.sourceMode === "live";
  return (
    <div className="orvd-plan" data-testid="orvd-plan">
      <div className="orvd-plan-goal">{plan.understoodGoalZh}</div>
      <div className="orvd-plan-blueprint">{plan.blueprintZh}</div>
      <ol className="orvd-plan-steps">
        {steps.map((step, i) => (
          <li key={i}>
            {step.labelZh}（{RISK[shown(step.risk)] ?? "低风险"}·{TIER[shown(step.tier)] ?? "待建"}）
          </li>
        ))}
      </ol>
      {missing.length > 0 && (
        <div className="orvd-plan-missing">
          缺失能力 {missing.length} 项（须走能力工厂链，本预览不产生创建动作）：{names.join("、")}
        </div>
      )}
      <div className="orvd-plan-cost">成本：{cost(plan.estimatedCost)}</div>
      {approvals.length > 0 && (
        <div className="orvd-alert orvd-plan-approvals" role="alert">
          高风险命令只能进入审批预览：
          <ul>
            {approvals.map((point, i) => (
              <li key={i}>{shown(point)}</li>
            ))}
          </ul>
        </div>
      )}
      <div className="orvd-plan-source">
        来源：{live ? "A 真实规划" : "本地演示"}（{shown(plan.provenance?.planner)}）·{plan.isPreviewOnly ? "仅预览不执行" : ""}
        ；执行/授权/验收由 A 与 C 完成；本窗口绝不绕过。
      </div>
    </div>
  );
}
