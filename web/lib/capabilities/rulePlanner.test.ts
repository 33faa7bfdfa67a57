import { describe, expect, it } from "vitest";
import { buildFixtureCatalog } from "./capabilityFixture";
import type { CapabilityBrick, CapabilityCatalog } from "./capabilityTypes";
import { analyzeCatalog } from "./catalogGraph";
import { planFromRules } from "./rulePlanner";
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
    expect(plan.humanApprovalPoints.map((p) => p.split("：")[0])).toEqual([
      "身份与会话组件",
      "支付回调插件",
      "服务器运维 CLI",
      "配置会员权益与租户边界（人工确认权限范围）",
    ]);
    expect(plan.humanApprovalPoints[1]).toBe("支付回调插件：涉及权限/高风险（资金写操作、密钥保管），需人工确认后由受控命令中心执行");
    expect(plan.risks).toEqual([
      "版本冲突：component:comp-member 需要 ^2.0，目录为 1.4.0",
      "能力缺失：plugin:plug-member-center（版本约束 任意）",
      CYCLE,
    ]);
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
