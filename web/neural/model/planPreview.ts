// The plan shown by the plan dialog, and the strict reader of the backend's
// preview: three shapes are refused, every other gap is filled and reported.

import { isNonEmptyText, isObject, isText, type Provenance, type RiskLevel } from "../../lib/neural-graph/schema";

export interface PlanStep {
  order: number;
  label: string;
  usesSkills: string[];
  usesPlugins: string[];
  riskLevel: RiskLevel;
}

export interface PlanPreview {
  goalText: string;
  understoodGoal: string;
  steps: PlanStep[];
  estimatedCost: { value: number | null; currency: string; basis: string };
  risks: string[];
  requireHumanApproval: string[];
  prov: Provenance;
}

const RISK_LEVELS: readonly unknown[] = ["low", "medium", "high"];

const textsOf = (value: unknown[]) => value.filter(isText);

function readStep(raw: unknown, i: number): PlanStep {
  if (!isObject(raw)) throw new Error(`规划步骤 ${i} 不是对象（结构未识别）`);
  const brickRef = raw.brickRef;
  return {
    order: typeof raw.order === "number" ? raw.order : i,
    label: isNonEmptyText(raw.labelZh) ? raw.labelZh : `步骤 ${i}（规划器未提供描述）`,
    usesSkills: [],
    usesPlugins: isObject(brickRef) && isNonEmptyText(brickRef.id) ? [brickRef.id] : [],
    riskLevel: RISK_LEVELS.includes(raw.risk) ? (raw.risk as RiskLevel) : "unknown",
  };
}

/** Reads the backend's plan preview; throws an Error with the reason for an unreadable shape. */
export function parsePlanPreview(raw: unknown, goalText: string, observedAt: string): PlanPreview {
  if (!isObject(raw)) throw new Error("规划响应不是对象（服务端返回结构未识别）");
  if (!Array.isArray(raw.steps)) throw new Error("规划响应缺少 steps 数组（结构未识别，拒绝猜测）");
  const steps = raw.steps.map((step: unknown, index: number) => readStep(step, index + 1));
  const cost = isObject(raw.estimatedCost) ? raw.estimatedCost : {};
  const warnings: string[] = [];
  if (!Array.isArray(raw.humanApprovalPoints)) warnings.push("人工确认点缺失（按无确认点显示，不补造）");
  if (!Array.isArray(raw.risks)) warnings.push("风险清单缺失（按无风险显示，不默认低风险）");
  if (cost.value !== undefined && cost.value !== null && typeof cost.value !== "number") {
    warnings.push("成本数值类型未识别（按未知显示）");
  }
  return {
    goalText,
    understoodGoal: isNonEmptyText(raw.understoodGoalZh) ? raw.understoodGoalZh : "（规划器未提供目标理解——以命令页真实预览为准）",
    steps,
    estimatedCost: {
      value: typeof cost.value === "number" ? cost.value : null,
      currency: isNonEmptyText(cost.unit) ? cost.unit : "元",
      basis: isNonEmptyText(cost.basis) ? cost.basis : "未知（规划器未提供成本口径）",
    },
    risks: [...(Array.isArray(raw.risks) ? textsOf(raw.risks) : []), ...warnings.map((w) => `⚠ ${w}`)],
    requireHumanApproval: Array.isArray(raw.humanApprovalPoints) ? textsOf(raw.humanApprovalPoints) : [],
    prov: { source: "service", observedAt, freshness: "live", mode: "live", confidence: null },
  };
}
