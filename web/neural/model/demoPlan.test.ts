import { describe, expect, it } from "vitest";
import { synthesizePlanPreview } from "./demoPlan";

const T = "2026-10-26T09:59:00.000Z";

describe("synthesizePlanPreview", () => {
  it.each([
    ["发布新版本到线上", "high", null, 1, 2],
    ["整理本周会议纪要", "medium", 0.8, 0, 1],
    ["清空测试库", "high", null, 1, 2],
  ])("%s: step 3 %s, cost %s, %d approval points", (goal, risk, cost, approvals, risks) => {
    const preview = synthesizePlanPreview(goal, T);
    expect(preview.steps.map((s) => s.order)).toEqual([1, 2, 3, 4]);
    expect(preview.steps[2]).toMatchObject({ riskLevel: risk, usesPlugins: ["OCR 识别", "网页抓取"] });
    expect(preview.estimatedCost).toEqual({ value: cost, currency: "元", basis: "按历史均值估算（合成）；高危目标成本未知" });
    expect(preview.requireHumanApproval).toHaveLength(approvals);
    expect(preview.risks).toHaveLength(risks);
    expect(preview.prov).toMatchObject({ source: "synthetic", observedAt: T });
  });

  it.each([
    ["一".repeat(40), `理解目标：${"一".repeat(40)}（演示规则理解，非真实规划）`],
    ["一".repeat(41), `理解目标：${"一".repeat(40)}…（演示规则理解，非真实规划）`],
    ["😀".repeat(41), `理解目标：${"😀".repeat(40)}…（演示规则理解，非真实规划）`],
  ])("cuts the understood goal to 40 characters", (goal, understood) => {
    expect(synthesizePlanPreview(goal, T).understoodGoal).toBe(understood);
  });
});
