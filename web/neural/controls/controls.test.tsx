// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { edge, node, renderModel } from "../test-support/fakes";
import { withTestRoot } from "../test-support/reactRoot";
import { NeuralLegendHelp } from "./NeuralLegendHelp";
import { NeuralRegionLegend } from "./NeuralRegionLegend";
import { NeuralViewBar } from "./NeuralViewBar";

const view = withTestRoot();

const buttons = () => [...view.container.querySelectorAll("button")];

describe("stage controls", () => {
  it("view bar: six presets in order, reset, and the auto-rotate toggle's state", () => {
    const onView = vi.fn();
    const onReset = vi.fn();
    const onToggle = vi.fn();
    view.render(<NeuralViewBar onView={onView} onReset={onReset} autoRotate onToggleAutoRotate={onToggle} />);
    expect(buttons().map((b) => b.textContent)).toEqual(["正", "后", "左", "右", "俯", "⅔", "⟲", "↻"]);
    for (const b of buttons()) act(() => b.click());
    expect(onView.mock.calls.map((c) => c[0])).toEqual(["front", "back", "left", "right", "top", "three-quarter"]);
    expect([onReset.mock.calls.length, onToggle.mock.calls.length]).toEqual([1, 1]);
    const rotate = buttons()[7];
    expect([rotate.className, rotate.getAttribute("aria-pressed"), rotate.title]).toEqual(["on", "true", "慢速自动旋转（操作即停）"]);
  });

  it("region legend: counts from the statistics, focus on a click, let go on a second", () => {
    const model = renderModel({ nodes: [node("k1", "knowledge"), node("k2", "knowledge"), node("t", "tool")], edges: [edge("e", "k1", "t")] });
    const onFocus = vi.fn();
    view.render(<NeuralRegionLegend model={model} regionFocus="knowledge" onRegionFocus={onFocus} />);
    const items = buttons();
    expect(items.map((b) => b.textContent)).toEqual(["知识库2", "经验库0", "技能0", "原子插件0", "组件0", "工具与设备1", "智能体与团队0", "任务与目标0"]);
    expect(items[0].title).toBe("知识库：2 项真实资产（不含装饰），点击取消聚焦");
    expect(items[5].title).toBe("工具与设备：1 项真实资产（不含装饰）");
    act(() => items[0].click());
    act(() => items[5].click());
    expect(onFocus.mock.calls).toEqual([[null], ["tool"]]);
  });

  it("legend help: opens and closes its dialog", () => {
    view.render(<NeuralLegendHelp />);
    const toggle = buttons()[0];
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    act(() => toggle.click());
    const dialog = view.container.querySelector('[data-testid="legend-dialog"]')!;
    expect(dialog.querySelectorAll("tr").length).toBe(6);
    expect(dialog.querySelector(".orvn-legend-note")?.textContent).toContain("装饰神经元与装饰纤维为纯视觉");
    act(() => toggle.click());
    expect(view.container.querySelector('[data-testid="legend-dialog"]')).toBeNull();
  });
});
