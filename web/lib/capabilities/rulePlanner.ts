import { analyzeCatalog, brickKey, indexCatalog } from "./catalogGraph";
import type { BrickRef, CapabilityBrick, CapabilityCatalog } from "./capabilityTypes";
import { satisfiesVersion } from "./versions";

export type PlanTier = "verified" | "needs_check" | "missing" | "to_create";

export interface PlanStep {
  order: number;
  labelZh: string;
  brickRef: { kind: string; id: string } | null;
  tier: PlanTier;
  risk: string;
  usesPermissions: string[];
}

export interface MissingCard {
  suggestedKind: string;
  suggestedName: string;
  ioDraft: { inputs: string[]; outputs: string[] };
  acceptanceZh: string[];
  testRequirementsZh: string[];
  risk: "medium";
  reuseValueZh: string;
  suggestedCategoryZh: string;
}

export interface AssemblyPlan {
  goalText: string;
  understoodGoalZh: string;
  blueprintZh: string;
  components: BrickRef[];
  steps: PlanStep[];
  tiers: Record<PlanTier, { kind: string; id: string }[]>;
  missingCards: MissingCard[];
  estimatedCost: { value: number | null; unit: string; basis: string };
  risks: string[];
  humanApprovalPoints: string[];
  /** Always true from the rule planner. */
  isPreviewOnly: boolean;
  provenance: { sourceMode: string; planner: string; note: string };
}

interface Template {
  keywords: string[];
  blueprintZh: string;
  components: BrickRef[];
  extraSteps: string[];
}

const TEMPLATES: Template[] = [
  {
    keywords: ["会员", "注册", "登录", "会员中心", "用户"],
    blueprintZh: "会员类项目蓝图：身份会话 → 会员中心 → 项目装配（注册/登录/会员中心三个能力面）",
    components: [
      { kind: "component", id: "comp-identity", versionConstraint: "^1.0" },
      { kind: "component", id: "comp-member", versionConstraint: "^2.0" },
    ],
    extraSteps: ["配置会员权益与租户边界（人工确认权限范围）"],
  },
  {
    keywords: ["爬取", "抓取", "采集", "监控", "订阅"],
    blueprintZh: "采集类项目蓝图：抓取插件 → 解析技能 → 存储/通知组件",
    components: [{ kind: "component", id: "comp-collector", versionConstraint: ">=0.9" }],
    extraSteps: ["设置采集频率与反爬合规边界（人工确认）"],
  },
  {
    keywords: ["报告", "周报", "报表", "分析"],
    blueprintZh: "报告类项目蓝图：检索增强组件 → 模型推理 → 验证器校对",
    components: [{ kind: "component", id: "comp-rag", versionConstraint: "^3.0" }],
    extraSteps: [],
  },
];

const DEFAULT_TEMPLATE: Template = {
  keywords: [],
  blueprintZh: "通用蓝图：检索增强组件 → 模型推理 → 验证器校对（模板未命中，使用默认）",
  components: [{ kind: "component", id: "comp-rag", versionConstraint: "^3.0" }],
  extraSteps: [],
};

const CATEGORY_ZH: Record<string, string> = {
  skill: "技能库·工作方法",
  plugin: "插件站·能力单元",
  component: "组件库·组合件",
  knowledge: "知识库·文档",
  experience: "经验库·已验证方法",
  agent: "Agent 编队",
  tool: "工具箱·执行器",
  model: "模型层·推理服务",
  verifier: "验证器·独立验收",
};

/** The stages a new capability passes before anyone may reuse it, in order. */
export const FACTORY_PIPELINE = [
  { id: "design", labelZh: "设计" },
  { id: "implement", labelZh: "实现" },
  { id: "test", labelZh: "测试" },
  { id: "verify", labelZh: "独立验证" },
  { id: "approve", labelZh: "人工审批" },
  { id: "publish", labelZh: "入库/发布" },
] as const;

export const REUSE_RULE = "创建完成 ≠ 可生产复用：只有经验证（证据等级 verified）并具备证据链的能力才可标为可复用";

const MAX_DEPTH = 8;
const COST_UNIT = "元（按量口径）";

/** The card that proposes building a capability the catalog lacks. */
export function missingCapabilityCard(req: { kind: string; id: string }, goalText: string): MissingCard {
  const built = req.kind === "plugin" || req.kind === "component";
  return {
    suggestedKind: req.kind,
    suggestedName: `${req.id}（建议新${built ? "建）" : "增）"}`,
    ioDraft: { inputs: ["待定义（建议在设计中明确输入契约）"], outputs: ["待定义（建议产出可验证的输出物）"] },
    acceptanceZh: [
      "最小验收：目标登记 GoalAcceptanceSpec（路径/内容/来源约束）",
      "GoalVerifier 独立验收达到 verified（工具调用成功 ≠ 目标完成）",
      "证据链可回溯（本次 run_key 来源，不拿旧文件冒充）",
    ],
    testRequirementsZh: ["单元测试：输入输出契约全覆盖（含边界）", "集成测试：与依赖栈联合跑通至少一条真实链路", "失败路径：阻断/权限不足/版本冲突的行为符合预期"],
    risk: "medium",
    reuseValueZh: `若「${[...goalText].slice(0, 20).join("")}」类目标常见，此能力可沉淀复用（需经独立验证 + 人工审批后入库）`,
    suggestedCategoryZh: CATEGORY_ZH[req.kind] ?? "",
  };
}

interface Classified {
  kind: string;
  id: string;
  tier: PlanTier;
  brick?: CapabilityBrick;
}

/**
 * Every capability the template names and, to a depth, what they depend on,
 * each sorted into its tier once; a missing one gets a proposal card, and a
 * missing or conflicting one a risk.
 */
function classifyNeeds(components: readonly BrickRef[], index: ReadonlyMap<string, CapabilityBrick>, goalText: string) {
  const classified = new Map<string, Classified>();
  const risks: string[] = [];
  const missingCards: MissingCard[] = [];
  const classify = (req: BrickRef, depth: number) => {
    const key = brickKey(req.kind, req.id);
    if (classified.has(key)) return;
    const brick = index.get(key);
    let tier: PlanTier;
    if (!brick) {
      tier = "missing";
      risks.push(`能力缺失：${key}（版本约束 ${req.versionConstraint || "任意"}）`);
      missingCards.push(missingCapabilityCard(req, goalText));
    } else if (!satisfiesVersion(brick.version, req.versionConstraint)) {
      tier = "missing";
      risks.push(`版本冲突：${key} 需要 ${req.versionConstraint}，目录为 ${brick.version}`);
    } else if (brick.evidence === "verified" && brick.health !== "offline") {
      tier = "verified";
    } else if (brick.evidence === "unverified") {
      tier = "to_create";
    } else {
      tier = "needs_check";
    }
    classified.set(key, { kind: req.kind, id: req.id, tier, brick });
    if (brick && depth < MAX_DEPTH) for (const dep of brick.depends) classify(dep, depth + 1);
  };
  for (const component of components) classify(component, 0);
  return { classified, risks, missingCards };
}

/**
 * One step per classified capability, the template's own first; the cost
 * summed over them (unknown once one is), and an approval point for each
 * that is high-risk or asks for permissions.
 */
function capabilitySteps(components: readonly BrickRef[], classified: ReadonlyMap<string, Classified>) {
  const steps: PlanStep[] = [];
  const approvals: string[] = [];
  let cost: number | null = 0;
  const componentKeys = components.map((c) => brickKey(c.kind, c.id));
  const stepOrder = [
    ...componentKeys.map((k) => classified.get(k) as Classified),
    ...[...classified.entries()].filter(([k]) => !componentKeys.includes(k)).map(([, item]) => item),
  ];
  for (const item of stepOrder) {
    const { brick } = item;
    steps.push({
      order: steps.length + 1,
      labelZh: brick ? `使用 ${brick.name}（${item.kind}）` : `缺失：${item.kind}:${item.id} 需补齐`,
      brickRef: { kind: item.kind, id: item.id },
      tier: item.tier,
      risk: brick?.risk ?? "medium",
      usesPermissions: brick ? [...brick.permissions] : [],
    });
    cost = brick && brick.cost.value !== null && cost !== null ? cost + brick.cost.value : null;
    if (brick && (brick.risk === "high" || brick.permissions.length > 0)) {
      const what = brick.permissions.length > 0 ? brick.permissions.join("、") : "高风险";
      approvals.push(`${brick.name}：涉及权限/高风险（${what}），需人工确认后由受控命令中心执行`);
    }
  }
  return { steps, approvals, cost };
}

/** A read-only assembly plan for a goal over a catalog, by keyword templates. */
export function planFromRules(goalText: string, catalog: CapabilityCatalog): AssemblyPlan {
  const template = TEMPLATES.find((t) => t.keywords.some((k) => goalText.includes(k))) ?? DEFAULT_TEMPLATE;
  const graph = analyzeCatalog(catalog);
  const { classified, risks, missingCards } = classifyNeeds(template.components, indexCatalog(catalog), goalText);
  const { steps, approvals, cost } = capabilitySteps(template.components, classified);
  for (const issue of graph.issues) if (issue.kind === "circular") risks.push(issue.detailZh);
  for (const extra of template.extraSteps) {
    approvals.push(extra);
    steps.push({ order: steps.length + 1, labelZh: extra, brickRef: null, tier: "needs_check", risk: "medium", usesPermissions: [] });
  }

  const tiers: AssemblyPlan["tiers"] = { verified: [], needs_check: [], missing: [], to_create: [] };
  for (const item of classified.values()) tiers[item.tier].push({ kind: item.kind, id: item.id });

  return {
    goalText,
    understoodGoalZh: `理解目标：${goalText}（演示规则规划器；真实规划由 A 侧接入）`,
    blueprintZh: template.blueprintZh,
    components: template.components.map((c) => ({ ...c })),
    steps,
    tiers,
    missingCards,
    estimatedCost:
      cost === null
        ? { value: null, unit: COST_UNIT, basis: "存在未知成本项（缺失/未标价能力）" }
        : { value: Math.round(cost * 100) / 100, unit: COST_UNIT, basis: "目录成本字段求和（合成演示）" },
    risks: [...new Set(risks)],
    humanApprovalPoints: [...new Set(approvals)],
    isPreviewOnly: true,
    provenance: { sourceMode: catalog.sourceMode, planner: "fixture-rules", note: "仅生成方案预览与意图；不执行、不生成代码、不自动发布" },
  };
}
