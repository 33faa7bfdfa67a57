// The plan of a goal before anything runs: steps with their risks, cost,
// risks and the points a person must confirm. Confirming only makes an
// intent; the command centre executes.

import { useRef } from "react";
import type { PlanPreview, PlanStep } from "../../model/planPreview";
import { useStagePopover } from "../../controls/stagePopovers";

interface PlanPreviewProps {
  preview: PlanPreview;
  canConfirm: boolean;
  onConfirm(): void;
  onDismiss(): void;
}

const STEP_RISK: Readonly<Record<string, { className: string; text: string }>> = {
  high: { className: "orvn-badge orvn-risk-high", text: "高风险" },
  medium: { className: "orvn-badge orvn-risk-medium", text: "中风险" },
  unknown: { className: "orvn-badge orvn-risk-medium", text: "风险未知" },
};

/** One step with the skills and plugins it uses and, when not low, its risk. */
function PlanStepRow({ step }: { step: PlanStep }) {
  const risk = STEP_RISK[step.riskLevel];
  return (
    <li className={`orvn-plan-step risk-${step.riskLevel}`}>
      <span className="orvn-plan-step-label">
        {step.order}. {step.label}
      </span>
      {step.usesSkills.map((s) => (
        <em key={`s-${s}`} className="orvn-use-skill">
          {s}
        </em>
      ))}
      {step.usesPlugins.map((p) => (
        <em key={`p-${p}`} className="orvn-use-plugin">
          {p}
        </em>
      ))}
      {risk && <span className={risk.className}>{risk.text}</span>}
    </li>
  );
}

/** The points a person must confirm outside this view. */
function PlanApproval({ points }: { points: readonly string[] }) {
  return (
    <div className="orvn-plan-approval" role="alert">
      需要人工确认（UI 不可直接执行）：
      <ul>
        {points.map((a, i) => (
          <li key={i}>⚑ {a}</li>
        ))}
      </ul>
    </div>
  );
}

export function NeuralPlanPreview({ preview, canConfirm, onConfirm, onDismiss }: PlanPreviewProps) {
  const approval = preview.requireHumanApproval;
  const { value, currency, basis } = preview.estimatedCost;
  const root = useRef<HTMLDivElement>(null);
  useStagePopover("popover", root, onDismiss);
  return (
    <div
      className={approval.length > 0 ? "orvn-plan-preview orvn-plan-highrisk" : "orvn-plan-preview"}
      data-testid="plan-preview"
      role="dialog"
      aria-label="任务编排预览（未执行）"
      ref={root}
    >
      <div className="orvn-plan-head">
        <h3>任务编排预览 · 未执行</h3>
        <button type="button" className="orvn-drawer-close" aria-label="关闭预览" onClick={onDismiss}>
          ✕
        </button>
      </div>
      <div className="orvn-plan-goal">{preview.understoodGoal}</div>
      <ol className="orvn-plan-steps">
        {preview.steps.map((step) => (
          <PlanStepRow key={step.order} step={step} />
        ))}
      </ol>
      <div className="orvn-plan-cost">
        预计成本：{value === null ? <b className="orvn-unknown">未知</b> : `${value} ${currency}`}（{basis}）
      </div>
      <ul className="orvn-plan-risks">
        {preview.risks.map((r, i) => (
          <li key={i}>⚠ {r}</li>
        ))}
      </ul>
      {approval.length > 0 && <PlanApproval points={approval} />}
      <div className="orvn-plan-actions">
        <span className="orvn-plan-note">本预览来源：{preview.prov.source === "synthetic" ? "合成演示规则" : "服务端"}｜仅生成意图，执行由受控命令中心（A）完成</span>
        <button
          type="button"
          className="orvn-dock-btn primary"
          disabled={!canConfirm}
          title={canConfirm ? "确认生成 submit_goal 意图（仍不执行）" : "演示/回放模式下不外发；或当前无提交权限"}
          onClick={onConfirm}
        >
          {canConfirm ? "确认生成意图（不执行）" : "仅预览（不外发）"}
        </button>
      </div>
    </div>
  );
}
