// A server's plan preview read into the shape the plan view draws. The server
// is expected to answer as the rule planner does; what it leaves out shows as
// a gap ("未回传"), never as a made-up value.
import type { AssemblyPlan, MissingCard, PlanStep, PlanTier } from "../lib/capabilities/rulePlanner";
import { filled, isPlainObject, isText, type Rec } from "../bridge/values";
import { TIER_ORDER } from "./labels";

export const NOT_SENT = "未回传";

const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter(isText) : []);
const textOr = (v: unknown, fallback: string) => (isText(v) ? v : fallback);
const refOf = (v: unknown) => (isPlainObject(v) && filled(v.id) ? { kind: textOr(v.kind, ""), id: v.id } : null);
const tierOf = (v: unknown): PlanTier => (TIER_ORDER.includes(v as PlanTier) ? (v as PlanTier) : "needs_check");

function stepOf(s: Rec, index: number): PlanStep {
  return {
    order: typeof s.order === "number" ? s.order : index + 1,
    labelZh: textOr(s.labelZh, ""),
    brickRef: refOf(s.brickRef),
    tier: tierOf(s.tier),
    risk: textOr(s.risk, "unknown"),
    usesPermissions: texts(s.usesPermissions),
  };
}

function cardOf(c: Rec): MissingCard {
  const io = isPlainObject(c.ioDraft) ? c.ioDraft : {};
  return {
    suggestedKind: textOr(c.suggestedKind, ""),
    suggestedName: textOr(c.suggestedName, NOT_SENT),
    ioDraft: { inputs: texts(io.inputs), outputs: texts(io.outputs) },
    acceptanceZh: texts(c.acceptanceZh),
    testRequirementsZh: texts(c.testRequirementsZh),
    risk: "medium",
    reuseValueZh: textOr(c.reuseValueZh, ""),
    suggestedCategoryZh: textOr(c.suggestedCategoryZh, ""),
  };
}

function tiersOf(v: unknown): AssemblyPlan["tiers"] {
  const given = isPlainObject(v) ? v : {};
  const tiers = { verified: [], needs_check: [], missing: [], to_create: [] } as AssemblyPlan["tiers"];
  for (const tier of TIER_ORDER) {
    const list = Array.isArray(given[tier]) ? given[tier] : [];
    tiers[tier] = list.filter(isPlainObject).map((r) => ({ kind: textOr(r.kind, ""), id: textOr(r.id, "") }));
  }
  return tiers;
}

/** A plan as the view draws it; a server may leave the tier lists out. */
export interface ShownPlan extends AssemblyPlan {
  tiersSent: boolean;
}

/** The plan of a reply object; nothing for any other reply. */
export function readPlanReply(reply: unknown, goalText: string): ShownPlan | undefined {
  if (!isPlainObject(reply)) return undefined;
  const cost = isPlainObject(reply.estimatedCost) ? reply.estimatedCost : {};
  const provenance = isPlainObject(reply.provenance) ? reply.provenance : {};
  const steps = Array.isArray(reply.steps) ? reply.steps : [];
  return {
    goalText,
    understoodGoalZh: textOr(reply.understoodGoalZh, ""),
    blueprintZh: textOr(reply.blueprintZh, NOT_SENT),
    components: [],
    steps: steps.filter(isPlainObject).map(stepOf),
    tiers: tiersOf(reply.tiers),
    tiersSent: isPlainObject(reply.tiers),
    missingCards: Array.isArray(reply.missingCards) ? reply.missingCards.filter(isPlainObject).map(cardOf) : [],
    estimatedCost: {
      value: typeof cost.value === "number" && Number.isFinite(cost.value) ? cost.value : null,
      unit: textOr(cost.unit, ""),
      basis: textOr(cost.basis, NOT_SENT),
    },
    risks: texts(reply.risks),
    humanApprovalPoints: texts(reply.humanApprovalPoints),
    isPreviewOnly: reply.isPreviewOnly !== false,
    provenance: {
      sourceMode: textOr(provenance.sourceMode, ""),
      planner: textOr(provenance.planner, NOT_SENT),
      note: textOr(provenance.note, NOT_SENT),
    },
  };
}
