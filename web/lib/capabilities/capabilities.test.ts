import { describe, expect, it } from "vitest";
// The capability logic that runs without a server: the demo catalog, its
// graph analysis and statistics, version constraints and the rule planner.
import { buildFixtureCatalog } from "./capabilityFixture";
import type { CapabilityBrick, CapabilityCatalog } from "./capabilityTypes";
import { analyzeCatalog, catalogStats } from "./catalogGraph";
import { missingCapabilityCard, planFromRules } from "./rulePlanner";
import { satisfiesVersion } from "./versions";

const CYCLE = "存在循环依赖：plug-loop-a → skill-loop → plug-loop-b → plug-loop-a";

describe("satisfiesVersion", () => {
  it.each([
    ["0.2.1", "^0.2", true],
    ["1.4.0", "^2.0", false],
    ["2.9", "^2.10", false],
    ["1.0.0", ">=1.0", true],
    ["0.9.2", ">=0.9", true],
    ["0.8.9", ">=0.9", false],
    ["doc-7", ">=1", false],
    ["doc-7", "doc-7", true],
    ["1.0", "1.0.0", false],
    ["3.4.1", undefined, true],
    ["3.4.1", "", true],
    ["2", "^2.0", true],
    ["2.0.0", "^2", true],
    ["3.0.0", "^2.0", false],
    ["1.9.9", "^2.0", false],
    ["1.0.0", ">=1.0.0.1", false],
    ["1.0.0.1", ">=1.0", true],
    ["10.0", ">=9.9", true],
    ["1.x", ">=1.0", false],
    ["2.x", ">=1.0", true],
    ["1e1", ">=2", false],
    [" 2", ">=1", false],
    ["1..2", ">=1.0", false],
    ["0.7", ">=0.7", true],
    ["0.7", "^", false],
    ["1.2.0", "~1.2", false],
  ] as const)("%s against %s → %s", (version, constraint, expected) => {
    expect(satisfiesVersion(version, constraint)).toBe(expected);
  });
});

describe("analyzeCatalog over the demo catalog", () => {
  it("finds the missing, the unverified dependency and the one cycle", () => {
    const graph = analyzeCatalog(buildFixtureCatalog());
    expect(graph.issues.map((i) => [i.kind, i.brickId, i.related])).toEqual([
      ["missing", "comp-member", ["plugin:plug-member-center"]],
      ["unverified", "comp-collector", ["plugin:plug-fetch"]],
      ["circular", "plug-loop-a", ["plug-loop-a", "skill-loop", "plug-loop-b", "plug-loop-a"]],
    ]);
    expect(graph.issues[2].detailZh).toBe(CYCLE);
    expect(graph.nodes).toHaveLength(20);
    expect(graph.edges.filter((e) => e.broken).map((e) => e.to)).toEqual(["plug-member-center"]);
  });
});

/** A brick of the demo catalog with some fields replaced. */
const brickLike = (over: Partial<CapabilityBrick>): CapabilityBrick => ({ ...buildFixtureCatalog().bricks[9], depends: [], ...over });
const catalogOf = (...bricks: CapabilityBrick[]): CapabilityCatalog => ({ sourceMode: "live", observedAt: "", bricks });

describe("the demo catalog", () => {
  it("holds the twenty bricks in order, one evidence chain and no plug-member-center", () => {
    const catalog = buildFixtureCatalog();
    expect(catalog.sourceMode).toBe("mock");
    expect(catalog.bricks.map((b) => b.id)).toEqual([
      "comp-identity",
      "comp-member",
      "comp-rag",
      "comp-collector",
      "plug-ocr",
      "plug-fetch",
      "plug-pay",
      "plug-loop-a",
      "plug-loop-b",
      "skill-scrape",
      "skill-review",
      "skill-loop",
      "kb-ops",
      "exp-sse",
      "tool-cli",
      "tool-runner",
      "model-ds",
      "model-local",
      "agent-scout",
      "verifier-goal",
    ]);
    expect(catalog.bricks.filter((b) => b.evidenceChain).map((b) => [b.id, b.evidenceChain])).toEqual([
      ["comp-identity", [{ at: "2026-10-24T09:00:00Z", label: "GoalVerifier 独立验收通过（合成）", ref: "syn-comp-identity-v" }]],
    ]);
    expect(catalog.bricks[0].depends).toEqual([
      { kind: "plugin", id: "plug-pay", versionConstraint: "^0.2" },
      { kind: "tool", id: "tool-cli" },
    ]);
    expect(catalog.bricks.find((b) => b.id === "model-ds")?.cost).toEqual({ value: null, unit: "元/M tokens", basis: "以官方价目为准（未知）" });
  });

  it("is fresh at every call", () => {
    const first = buildFixtureCatalog();
    first.bricks[0].depends.length = 0;
    expect(buildFixtureCatalog().bricks[0].depends).toHaveLength(2);
  });

  it("counts 20 bricks, 70 % verified, one high-risk brick and one issue of each found kind", () => {
    const catalog = buildFixtureCatalog();
    const stats = catalogStats(catalog, analyzeCatalog(catalog));
    expect(stats).toEqual({
      total: 20,
      byKind: { component: 4, plugin: 5, skill: 3, knowledge: 1, experience: 1, tool: 2, model: 2, agent: 1, verifier: 1 },
      issues: { missing: 1, version_conflict: 0, circular: 1, unverified: 1 },
      highRisk: 1,
      verifiedRatio: 0.7,
    });
  });

  it("has no verified ratio when empty", () => {
    const empty = catalogOf();
    expect(catalogStats(empty, analyzeCatalog(empty)).verifiedRatio).toBeNull();
  });
});

describe("analyzeCatalog", () => {
  it.each<[string, CapabilityBrick[], [string, string, string][]]>([
    [
      "a conflicting constraint",
      [brickLike({ id: "a", depends: [{ kind: "tool", id: "t", versionConstraint: "^2.0" }] }), brickLike({ id: "t", kind: "tool", version: "1.4.0" })],
      [["version_conflict", "a", "依赖 tool:t 需要版本 ^2.0，目录中为 1.4.0（版本冲突）"]],
    ],
    [
      "a conflicting dependency that is also unverified",
      [brickLike({ id: "a", depends: [{ kind: "tool", id: "t", versionConstraint: ">=2" }] }), brickLike({ id: "t", kind: "tool", version: "1", evidence: "unverified" })],
      [
        ["version_conflict", "a", "依赖 tool:t 需要版本 >=2，目录中为 1（版本冲突）"],
        ["unverified", "a", "依赖的能力 tool:t 从未经过独立验证（未验证能力）"],
      ],
    ],
    [
      "an id present under another kind only",
      [brickLike({ id: "a", depends: [{ kind: "tool", id: "x" }] }), brickLike({ id: "x", kind: "model" })],
      [["missing", "a", "依赖的能力 tool:x 不在目录中（缺失）"]],
    ],
    [
      "the same dependency listed twice",
      [
        brickLike({
          id: "a",
          depends: [
            { kind: "tool", id: "gone" },
            { kind: "tool", id: "gone" },
          ],
        }),
      ],
      [["missing", "a", "依赖的能力 tool:gone 不在目录中（缺失）"]],
    ],
    ["a brick depending on itself", [brickLike({ id: "a", depends: [{ kind: "skill", id: "a" }] })], [["circular", "a", "存在循环依赖：a → a"]]],
    [
      "two loops through one brick, each once",
      [
        brickLike({
          id: "a",
          depends: [
            { kind: "skill", id: "b" },
            { kind: "skill", id: "c" },
          ],
        }),
        brickLike({ id: "b", depends: [{ kind: "skill", id: "a" }] }),
        brickLike({ id: "c", depends: [{ kind: "skill", id: "a" }] }),
      ],
      [
        ["circular", "a", "存在循环依赖：a → b → a"],
        ["circular", "a", "存在循环依赖：a → c → a"],
      ],
    ],
    [
      "a loop across kinds, found from the first brick in catalog order",
      [brickLike({ id: "x", kind: "tool", depends: [{ kind: "skill", id: "y" }] }), brickLike({ id: "y", depends: [{ kind: "tool", id: "x" }] })],
      [["circular", "x", "存在循环依赖：x → y → x"]],
    ],
  ])("%s", (_what, bricks, issues) => {
    expect(analyzeCatalog(catalogOf(...bricks)).issues.map((i) => [i.kind, i.brickId, i.detailZh])).toEqual(issues);
  });

  it("marks broken edges and places bricks on their layers", () => {
    const graph = analyzeCatalog(
      catalogOf(
        brickLike({
          id: "c",
          kind: "component",
          depends: [
            { kind: "tool", id: "t", versionConstraint: "^2" },
            { kind: "plugin", id: "p" },
          ],
        }),
        brickLike({ id: "t", kind: "tool", version: "1.0" }),
        brickLike({ id: "p", kind: "plugin" }),
        brickLike({ id: "q", kind: "quantum" }),
      ),
    );
    expect(graph.edges.map((e) => [e.from, e.to, e.toKind, e.versionConstraint, e.broken])).toEqual([
      ["c", "t", "tool", "^2", true],
      ["c", "p", "plugin", undefined, false],
    ]);
    expect(graph.nodes.map((n) => [n.brick.id, n.layer])).toEqual([
      ["c", 1],
      ["t", 3],
      ["p", 2],
      ["q", 0],
    ]);
  });
});

describe("missingCapabilityCard", () => {
  it.each([
    ["plugin", "plug-x（建议新建）", "插件站·能力单元"],
    ["component", "comp-x（建议新建）", "组件库·组合件"],
    ["skill", "skill-x（建议新增）", "技能库·工作方法"],
    ["verifier", "ver-x（建议新增）", "验证器·独立验收"],
  ])("a %s", (kind, name, category) => {
    const id = name.slice(0, name.indexOf("（"));
    const card = missingCapabilityCard({ kind, id }, "一二三四五六七八九十一二三四五六七八九十多出来的字");
    expect([card.suggestedKind, card.suggestedName, card.suggestedCategoryZh, card.risk]).toEqual([kind, name, category, "medium"]);
    expect(card.reuseValueZh).toBe("若「一二三四五六七八九十一二三四五六七八九十」类目标常见，此能力可沉淀复用（需经独立验证 + 人工审批后入库）");
    expect(card.acceptanceZh).toHaveLength(3);
    expect(card.testRequirementsZh).toHaveLength(3);
  });
});

describe("planFromRules", () => {
  const steps = (goal: string, catalog: CapabilityCatalog = buildFixtureCatalog()) => {
    const plan = planFromRules(goal, catalog);
    return { plan, rows: plan.steps.map((s) => [s.brickRef?.id ?? s.labelZh, s.tier]) };
  };

  it("plans a membership project with its conflict, gap and approvals", () => {
    const { plan, rows } = steps("创建一个有会员注册、登录、会员中心的项目");
    expect(rows).toEqual([
      ["comp-identity", "verified"],
      ["comp-member", "missing"],
      ["plug-pay", "needs_check"],
      ["tool-cli", "verified"],
      ["plug-member-center", "missing"],
      ["配置会员权益与租户边界（人工确认权限范围）", "needs_check"],
    ]);
    expect(plan.steps.map((s) => s.order)).toEqual([1, 2, 3, 4, 5, 6]);
    expect(plan.steps[4].labelZh).toBe("缺失：plugin:plug-member-center 需补齐");
    expect(plan.missingCards.map((c) => c.suggestedName)).toEqual(["plug-member-center（建议新建）"]);
    expect(plan.estimatedCost).toEqual({ value: null, unit: "元（按量口径）", basis: "存在未知成本项（缺失/未标价能力）" });
    expect(plan.humanApprovalPoints.map((p) => p.split("：")[0])).toEqual(["身份与会话组件", "支付回调插件", "服务器运维 CLI", "配置会员权益与租户边界（人工确认权限范围）"]);
    expect(plan.humanApprovalPoints[1]).toBe("支付回调插件：涉及权限/高风险（资金写操作、密钥保管），需人工确认后由受控命令中心执行");
    expect(plan.risks).toEqual(["版本冲突：component:comp-member 需要 ^2.0，目录为 1.4.0", "能力缺失：plugin:plug-member-center（版本约束 任意）", CYCLE]);
  });

  it("falls back to the retrieval template without a keyword", () => {
    const { plan, rows } = steps("帮我整理一下");
    expect(plan.blueprintZh).toContain("模板未命中");
    expect(rows).toEqual([
      ["comp-rag", "verified"],
      ["kb-ops", "verified"],
      ["model-ds", "verified"],
      ["verifier-goal", "verified"],
    ]);
    expect(plan.humanApprovalPoints).toHaveLength(4);
    expect(plan.estimatedCost.value).toBeNull();
    expect(plan.risks).toEqual([CYCLE]);
    expect(plan.understoodGoalZh).toBe("理解目标：帮我整理一下（演示规则规划器；真实规划由 A 侧接入）");
  });

  it("matches the collection template on 抓取", () => {
    const { rows, plan } = steps("每周抓取竞品价格");
    expect(rows).toEqual([
      ["comp-collector", "needs_check"],
      ["plug-fetch", "to_create"],
      ["tool-runner", "verified"],
      ["skill-scrape", "verified"],
      ["设置采集频率与反爬合规边界（人工确认）", "needs_check"],
    ]);
    expect(plan.tiers.to_create).toEqual([{ kind: "plugin", id: "plug-fetch" }]);
  });

  it.each<[string, Partial<CapabilityBrick>, string]>([
    ["verified and healthy", { evidence: "verified", health: "healthy" }, "verified"],
    ["verified and degraded", { evidence: "verified", health: "degraded" }, "verified"],
    ["verified but offline", { evidence: "verified", health: "offline" }, "needs_check"],
    ["never verified", { evidence: "unverified" }, "to_create"],
    ["waiting for a check", { evidence: "needs_check" }, "needs_check"],
    ["never verified and in the wrong version", { evidence: "unverified", version: "2.0.0" }, "missing"],
  ])("takes a component that is %s as %s", (_what, over, tier) => {
    const rag = brickLike({ id: "comp-rag", kind: "component", version: "3.1.0", ...over });
    const plan = planFromRules("周报", catalogOf(rag));
    expect(plan.steps.map((s) => s.tier)).toEqual([tier]);
    expect(plan.tiers[tier as keyof typeof plan.tiers]).toEqual([{ kind: "component", id: "comp-rag" }]);
    expect(plan.provenance).toEqual({ sourceMode: "live", planner: "fixture-rules", note: "仅生成方案预览与意图；不执行、不生成代码、不自动发布" });
  });

  it("sums known costs to two decimals", () => {
    const catalog = buildFixtureCatalog();
    const rag = catalog.bricks.find((b) => b.id === "comp-rag") as CapabilityBrick;
    rag.depends = [];
    expect(planFromRules("月度报表", catalog).estimatedCost).toEqual({
      value: 0.3,
      unit: "元（按量口径）",
      basis: "目录成本字段求和（合成演示）",
    });
  });

  it("classifies a dependency chain no deeper than eight levels", () => {
    const brick = (i: number): CapabilityBrick => ({
      ...buildFixtureCatalog().bricks[9],
      id: i === 0 ? "comp-rag" : `chain-${i}`,
      kind: i === 0 ? "component" : "skill",
      version: "3.0.0",
      depends: [{ kind: "skill", id: `chain-${i + 1}` }],
    });
    const catalog: CapabilityCatalog = { sourceMode: "mock", observedAt: "", bricks: Array.from({ length: 12 }, (_, i) => brick(i)) };
    const ids = planFromRules("x", catalog).steps.map((s) => s.brickRef?.id);
    expect(ids).toEqual(["comp-rag", ...Array.from({ length: 8 }, (_, i) => `chain-${i + 1}`)]);
  });
});
