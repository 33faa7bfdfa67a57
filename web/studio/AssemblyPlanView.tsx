// A read-only assembly plan: the goal as understood, the capabilities sorted
// into four tiers, the steps, cost, risks, the points a person must approve,
// and a proposal card for every capability the catalog lacks.
import { MissingCards } from "./MissingCards";
import { BRICK_KIND_LABELS, labelOf, TIER_CLASSES, TIER_LABELS, TIER_ORDER } from "./labels";
import type { ShownPlan } from "./planReply";

function PlanTiers({ plan }: { plan: ShownPlan }) {
  return (
    <div className="cs-tiers" data-testid="plan-tiers">
      {plan.tiersSent ? (
        TIER_ORDER.map((tier) => (
          <span key={tier} className={`cs-tier ${TIER_CLASSES[tier]}`} title={`${TIER_LABELS[tier]}：${plan.tiers[tier].length} 项`}>
            {TIER_LABELS[tier]} <b>{plan.tiers[tier].length}</b>
          </span>
        ))
      ) : (
        <span className="cs-faint">四档分布未回传</span>
      )}
    </div>
  );
}

function PlanSteps({ plan }: { plan: ShownPlan }) {
  return (
    <ol className="cs-steps" data-testid="plan-steps">
      {plan.steps.map((step, i) => (
        <li key={i} className={`cs-step ${TIER_CLASSES[step.tier]} risk-${step.risk}`}>
          <span className="cs-step-order">{step.order}</span>
          <span className="cs-step-label">{step.labelZh}</span>
          {step.brickRef && (
            <span className="cs-step-ref">
              {labelOf(BRICK_KIND_LABELS, step.brickRef.kind)}:{step.brickRef.id}
            </span>
          )}
          <span className={`cs-tier-chip ${TIER_CLASSES[step.tier]}`}>{TIER_LABELS[step.tier]}</span>
        </li>
      ))}
    </ol>
  );
}

/** What the plan costs and risks, and where a person must approve before anything runs. */
function PlanCautions({ plan }: { plan: ShownPlan }) {
  return (
    <>
      <p className="cs-plan-meta">
        预计成本：{plan.estimatedCost.value === null ? <b>未知</b> : `${plan.estimatedCost.value} ${plan.estimatedCost.unit}`}（{plan.estimatedCost.basis}）
      </p>
      {plan.risks.length > 0 && (
        <ul className="cs-risks">
          {plan.risks.map((risk, i) => (
            <li key={i}>⚠ {risk}</li>
          ))}
        </ul>
      )}
      {plan.humanApprovalPoints.length > 0 && (
        <div className="cs-approvals" role="alert">
          <div className="cs-approvals-title">人工确认点（UI 不可直接执行）</div>
          <ul>
            {plan.humanApprovalPoints.map((point, i) => (
              <li key={i}>⚑ {point}</li>
            ))}
          </ul>
        </div>
      )}
    </>
  );
}

export function AssemblyPlanView({ plan, demo }: { plan: ShownPlan; demo: boolean }) {
  return (
    <div className="cs-plan" data-testid="assembly-plan">
      <div className="cs-plan-head">
        装配方案预览 · 只读 <span className={demo ? "cs-badge cs-badge-demo" : "cs-badge cs-badge-live"}>{demo ? "演示规划" : "服务端规划"}</span>
      </div>
      {plan.understoodGoalZh && <p className="cs-plan-goal">{plan.understoodGoalZh}</p>}
      <p>
        <b>项目蓝图：</b>
        {plan.blueprintZh}
      </p>
      <PlanTiers plan={plan} />
      <PlanSteps plan={plan} />
      <PlanCautions plan={plan} />
      <p className="cs-faint">
        {plan.provenance.note}｜规划器：{plan.provenance.planner}
      </p>
      {plan.missingCards.length > 0 && <MissingCards cards={plan.missingCards} />}
    </div>
  );
}
