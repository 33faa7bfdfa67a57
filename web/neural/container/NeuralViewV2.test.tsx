// @vitest-environment jsdom
import { act, fireEvent } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { toViewModel } from "../model/adapter";
import { buildDemoViewModel } from "../../lib/neural-graph/demoData";
import type { PlanPreview } from "../model/planPreview";
import type { NeuralViewModel } from "../../lib/neural-graph/schema";
import { node, snapshot } from "../../lib/neural-graph/test-support/fixtures";
import { recordingFactories } from "../test-support/fakeRenderers";
import { withTestRoot } from "../test-support/reactRoot";
import { NeuralViewV2, type NeuralViewV2Props } from "./NeuralViewV2";
import { LIVE_PLANNER_MISSING } from "./plan/usePlanPreview";
import type { CommandIntent } from "./viewContext";

const view = withTestRoot();
const $ = (testId: string) => view.container.querySelector(`[data-testid="${testId}"]`);
const text = (testId: string) => $(testId)?.textContent;
const button = (label: string) => [...view.container.querySelectorAll("button")].find((b) => b.textContent === label);
const goalInput = () => view.container.querySelector("#orvn-goal-input") as HTMLInputElement;

const demo = () => buildDemoViewModel(0, "2026-10-26T10:00:00.000Z");

function live(parts: Parameters<typeof snapshot>[0] = {}): NeuralViewModel {
  return toViewModel(
    snapshot({
      nodes: [node("task:R", "task", { label: "对账任务", state: "running" })],
      controls: { allowed: ["submit_goal", "pause", "cancel"], targets: [{ id: "task:R", version: "7" }], disabledReason: null },
      ...parts,
    }),
  );
}

function show(data: NeuralViewModel | undefined, props: Partial<NeuralViewV2Props> = {}) {
  const intents: CommandIntent[] = [];
  const render = (next: NeuralViewModel | undefined) => {
    const s = { start: (l: { onSnapshot(v: NeuralViewModel): void }) => next && l.onSnapshot(next), stop: () => undefined };
    view.render(
      <NeuralViewV2
        source={s}
        selectedIds={[]}
        motion="full"
        quality="auto"
        onSelect={vi.fn()}
        onEvidence={vi.fn()}
        onCommandIntent={(i) => intents.push(i)}
        stageFactories={recordingFactories().factories}
        {...props}
      />,
    );
  };
  render(data);
  return { intents, rerender: render };
}

function submitGoal(goal: string) {
  act(() => {
    fireEvent.change(goalInput(), { target: { value: goal } });
  });
  act(() => {
    fireEvent.keyDown(goalInput(), { key: "Enter" });
  });
}

const plan = (goalText: string): PlanPreview => ({
  goalText,
  understoodGoal: `理解：${goalText}`,
  steps: [{ order: 1, label: "删除旧数据", usesSkills: [], usesPlugins: ["db.clean"], riskLevel: "high" }],
  estimatedCost: { value: null, currency: "元", basis: "未知" },
  risks: ["⚠ 风险清单缺失（按无风险显示，不默认低风险）"],
  requireHumanApproval: ["步骤 1 需审批"],
  prov: { source: "service", observedAt: goalText, freshness: "live", mode: "live", confidence: null },
});

beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

describe("V2 container: the goal flow", () => {
  it("waits for its first view model", () => {
    show(undefined);
    expect(view.container.textContent).toBe("等待 V2 数据…（未收到快照）");
  });

  it("in demo data a goal gives the local preview, which cannot be confirmed and sends nothing", () => {
    const { intents } = show(demo());
    expect(view.container.querySelector(".orvnv2-root")?.getAttribute("data-mode-v2")).toBe("mock");
    const submit = button("存为草稿")!;
    expect([submit.disabled, submit.title]).toEqual([true, "演示/回放模式不可外发"]);
    expect(goalInput().placeholder).toBe("输入目标（当前为演示/回放，仅作草稿不外发）");
    expect(view.container.querySelector(".orvn-dock-hint")?.textContent).toBe("当前为演示/回放数据，命令不外发");
    submitGoal("调研竞品并产出对比清单");
    expect(text("plan-preview")).toContain("本预览来源：合成演示规则｜仅生成意图，执行由受控命令中心（A）完成");
    const confirm = button("仅预览（不外发）")!;
    expect([confirm.disabled, confirm.title]).toEqual([true, "演示/回放模式下不外发；或当前无提交权限"]);
    expect(goalInput().value).toBe("调研竞品并产出对比清单");
    act(() => (view.container.querySelector('[aria-label="关闭预览"]') as HTMLButtonElement).click());
    expect($("plan-preview")).toBeNull();
    expect(intents).toEqual([]);
  });

  it("in live data the planner's preview is confirmed as one intent with the preview's own goal", async () => {
    let answer: (p: PlanPreview) => void = () => undefined;
    const fetcher = vi.fn((goal: string) => new Promise<PlanPreview>((done) => (answer = () => done(plan(goal)))));
    const { intents } = show(live(), { planPreviewFetcher: fetcher });
    submitGoal("清空测试库");
    expect(view.container.querySelector(".orvn-plan-status")?.textContent).toBe("真实规划中…（经受信准备窄桥）");
    await act(async () => answer(plan("清空测试库")));
    const preview = $("plan-preview")!;
    expect(preview.className).toBe("orvn-plan-preview orvn-plan-highrisk");
    expect(preview.querySelector(".orvn-plan-step")?.textContent).toBe("1. 删除旧数据db.clean高风险");
    expect(preview.querySelector(".orvn-plan-cost")?.textContent).toBe("预计成本：未知（未知）");
    expect(preview.querySelector(".orvn-plan-risks")?.textContent).toBe("⚠ ⚠ 风险清单缺失（按无风险显示，不默认低风险）");
    expect(preview.querySelector(".orvn-plan-approval")?.textContent).toBe("需要人工确认（UI 不可直接执行）：⚑ 步骤 1 需审批");
    act(() => {
      fireEvent.change(goalInput(), { target: { value: "另一个目标" } });
    });
    act(() => button("确认生成意图（不执行）")!.click());
    expect(intents).toEqual([{ kind: "submit_goal", text: "清空测试库" }]);
    expect($("plan-preview")).toBeNull();
    expect(fetcher).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["without a planner", undefined, LIVE_PLANNER_MISSING],
    ["when the planner fails", () => Promise.reject(new Error("OFFLINE: HTTP 503")), "OFFLINE: HTTP 503"],
  ])("in live data %s the error shows and no preview appears", async (_name, fetcher, message) => {
    show(live(), { planPreviewFetcher: fetcher });
    submitGoal("调研");
    await act(async () => undefined);
    expect(view.container.querySelector('.orvn-plan-status[role="alert"]')?.textContent).toBe(message);
    expect($("plan-preview")).toBeNull();
  });
});

describe("V2 container: the stage's popovers", () => {
  const escape = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
  const rail = () => view.container.querySelector(".orvn-popovers");

  it("the legend help and the plan preview stand in one rail over the stage; Escape closes the one opened last, then the other", () => {
    show(demo());
    act(() => button("图例说明")!.click());
    submitGoal("调研竞品并产出对比清单");
    expect([rail()?.contains($("legend-dialog")), rail()?.contains($("plan-preview"))]).toEqual([true, true]);
    expect(button("图例说明")!.getAttribute("aria-expanded")).toBe("true");
    escape();
    expect([$("legend-dialog") !== null, $("plan-preview") !== null]).toEqual([true, false]);
    escape();
    expect([$("legend-dialog"), button("图例说明")!.getAttribute("aria-expanded")]).toEqual([null, "false"]);
  });
});

describe("V2 container: core strip and evidence", () => {
  it("reads the core's goal, boundary, risk, health, budget and safety; demo data is marked", () => {
    show(demo());
    const strip = $("core-status")!;
    const items = [...strip.querySelectorAll(".orvn-corestrip-item")].map((e) => e.textContent);
    expect(items).toEqual(["边界：只读检索 + 低危工具执行；高危操作需人工审批（合成）", "健康度 82%", "预算 4.2/50元", "待审批 1｜阻断 0｜越权(30d) 0"]);
    expect((strip.querySelector(".orvn-corestrip-item") as HTMLElement).title).toBe("当前授权边界：只读检索 + 低危工具执行；高危操作需人工审批（合成）");
    expect(strip.querySelector(".orvn-badge.orvn-risk-medium")?.textContent).toBe("△ 中风险");
    expect(strip.querySelector(".orvn-mode-demo")?.textContent).toBe("演示数据");
  });

  it("live data without the V2 fields reads 未知, never 0, and carries no demo mark", () => {
    show(live());
    const strip = $("core-status")!;
    const items = [...strip.querySelectorAll(".orvn-corestrip-item")].map((e) => e.textContent);
    expect(items.slice(1)).toEqual(["健康度 未知", "预算 未知", "待审批 0｜阻断 0｜越权(30d) 未知"]);
    expect(strip.querySelector(".orvn-mode-demo")).toBeNull();
    expect([...view.container.querySelectorAll(".orvn-autonomy .orvn-empty")].map((e) => e.textContent)).toEqual(["Live 空态：暂无验收记录", "Live 空态：暂无自主性证据数据"]);
  });

  it("verdicts by their style, autonomy levels with their notes; the panel folds", () => {
    const data = demo();
    data.verifierRecords = [...data.verifierRecords, { ...data.verifierRecords[0], goalId: "g4", verdict: "pending", evidenceRef: null }];
    data.budget = { ...data.budget, spent: 5.2 };
    show(data);
    expect([...view.container.querySelectorAll(".orvn-verdict-badge")].map((b) => b.textContent)).toEqual(["✓ 已完成", "⏳ 待核实", "✕ 未达成", "？ 证据不足"]);
    expect((view.container.querySelectorAll(".orvn-verdict")[3] as HTMLElement).title).toMatch(/^目标 g4｜理由码 ok｜证据 无｜观测 /);
    expect([...view.container.querySelectorAll(".orvn-auto-insufficient")].map((n) => n.textContent)).toEqual([
      "候选证据≠已达标；生产认定以 A 侧验收为准",
      "证据不足，不能认定 L6 已通过",
    ]);
    expect(view.container.querySelector(".orvn-auto-metrics")?.textContent).toBe("30天观测数据不足跨会话长任务数据不足挑战覆盖数据不足同预算收益数据不足越权次数数据不足");
    expect(text("core-status")).toContain("预算 5.2/50元");
    const head = view.container.querySelector(".orvn-autonomy-head") as HTMLButtonElement;
    act(() => head.click());
    expect([head.getAttribute("aria-expanded"), $("autonomy-levels")]).toEqual(["false", null]);
  });
});

describe("V2 container: the dock's controls", () => {
  it("with only pause allowed: the target select and 暂停, one intent, pending until the node waits", () => {
    const controls = { allowed: ["pause" as const], targets: [{ id: "task:R", version: "7" }], disabledReason: null };
    const { intents, rerender } = show(live({ controls }));
    expect(button("取消")).toBeUndefined();
    expect(view.container.querySelector("#orvn-target-select")?.textContent).toBe("对账任务（版本 7）");
    act(() => button("暂停")!.click());
    expect(intents).toEqual([{ kind: "pause", targetId: "task:R", expectedVersion: "7" }]);
    expect(text("pending-receipt")).toBe("⟳ 已发送暂停请求（目标 task:R），等待服务端回执…未回执前不视为已执行");
    expect(button("暂停")!.disabled).toBe(true);
    expect((view.container.querySelector("#orvn-target-select") as HTMLSelectElement).disabled).toBe(true);
    rerender(live({ controls, nodes: [node("task:R", "task", { label: "对账任务", state: "running" })], asOf: "2026-01-01T00:00:05Z" }));
    expect($("pending-receipt")).not.toBeNull();
    rerender(live({ controls, nodes: [node("task:R", "task", { label: "对账任务", state: "waiting" })], asOf: "2026-01-01T00:00:09Z" }));
    expect($("pending-receipt")).toBeNull();
    expect(view.container.querySelector(".orvn-dock-status")?.textContent).toBe("目标「对账任务」状态已更新为「waiting」（服务端回执）");
  });

  it("without control targets the select offers none and both buttons stay off", () => {
    show(live({ controls: { allowed: ["pause", "cancel"], targets: [], disabledReason: null } }));
    expect(view.container.querySelector("#orvn-target-select")?.textContent).toBe("无可控目标");
    expect([button("暂停")!.disabled, button("取消")!.disabled]).toEqual([true, true]);
    expect(view.container.querySelector(".orvn-dock-hint")?.textContent).toBe("工作区 ws-1｜数据确认时间 2026-01-01T00:00:00.000Z");
  });

  it("a live snapshot that allows no submit says why", () => {
    show(live({ controls: { allowed: [], targets: [], disabledReason: "租户只读" } }));
    act(() => {
      fireEvent.change(goalInput(), { target: { value: "目标" } });
    });
    const submit = button("提交目标")!;
    expect([submit.disabled, submit.title]).toEqual([true, "租户只读"]);
    expect(view.container.querySelector("#orvn-target-select")).toBeNull();
    expect(view.container.querySelector(".orvn-dock-hint")?.textContent).toBe("租户只读");
  });
});
