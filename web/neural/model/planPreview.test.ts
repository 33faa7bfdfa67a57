import { describe, expect, it } from "vitest";
import { parsePlanPreview } from "./planPreview";
import { deepFreeze } from "../test-support/deepFreeze";

const AT = "2026-05-06T07:08:09.000Z";
const parse = (raw: unknown) => parsePlanPreview(deepFreeze(raw), "目标", AT);

describe("parsePlanPreview", () => {
  it.each([
    ["a list", [], "规划响应不是对象（服务端返回结构未识别）"],
    ["null", null, "规划响应不是对象（服务端返回结构未识别）"],
    ["a text", "plan", "规划响应不是对象（服务端返回结构未识别）"],
    ["no steps", { risks: [] }, "规划响应缺少 steps 数组（结构未识别，拒绝猜测）"],
    ["steps as object", { steps: {} }, "规划响应缺少 steps 数组（结构未识别，拒绝猜测）"],
    ["a step that is no object", { steps: [{ labelZh: "一" }, 7] }, "规划步骤 2 不是对象（结构未识别）"],
  ])("refuses %s", (_name, raw, message) => {
    expect(() => parse(raw)).toThrow(new Error(message));
  });

  it("reads a complete preview as given", () => {
    const preview = parse({
      steps: [
        { order: 10, labelZh: "检索", brickRef: { id: "brick-1", risk: "low" }, risk: "low" },
        { order: 20, labelZh: "执行", risk: "high" },
      ],
      estimatedCost: { value: 3.5, unit: "美元", basis: "按量" },
      risks: ["外发数据", 42, "费用"],
      humanApprovalPoints: ["步骤 2"],
      understoodGoalZh: "理解了",
    });
    expect(preview).toEqual({
      goalText: "目标",
      understoodGoal: "理解了",
      steps: [
        { order: 10, label: "检索", usesSkills: [], usesPlugins: ["brick-1"], riskLevel: "low" },
        { order: 20, label: "执行", usesSkills: [], usesPlugins: [], riskLevel: "high" },
      ],
      estimatedCost: { value: 3.5, currency: "美元", basis: "按量" },
      risks: ["外发数据", "费用"],
      requireHumanApproval: ["步骤 2"],
      prov: { source: "service", observedAt: AT, freshness: "live", mode: "live", confidence: null },
    });
  });

  it("fills gaps with stated defaults and reports them, never guessing", () => {
    const preview = parse({ steps: [{ risk: "critical", brickRef: { id: "" } }], estimatedCost: { value: "cheap" } });
    expect(preview.steps).toEqual([{ order: 1, label: "步骤 1（规划器未提供描述）", usesSkills: [], usesPlugins: [], riskLevel: "unknown" }]);
    expect(preview.understoodGoal).toBe("（规划器未提供目标理解——以命令页真实预览为准）");
    expect(preview.estimatedCost).toEqual({ value: null, currency: "元", basis: "未知（规划器未提供成本口径）" });
    expect(preview.risks).toEqual(["⚠ 人工确认点缺失（按无确认点显示，不补造）", "⚠ 风险清单缺失（按无风险显示，不默认低风险）", "⚠ 成本数值类型未识别（按未知显示）"]);
    expect(preview.requireHumanApproval).toEqual([]);
  });

  it.each([
    ["absent", {}, []],
    ["null", { value: null }, []],
    ["a number", { value: 0 }, []],
    ["a text", { value: "1" }, ["⚠ 成本数值类型未识别（按未知显示）"]],
  ])("a cost value that is %s", (_name, estimatedCost, warnings) => {
    expect(parse({ steps: [], risks: [], humanApprovalPoints: [], estimatedCost }).risks).toEqual(warnings);
  });
});
