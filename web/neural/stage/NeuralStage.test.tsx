// @vitest-environment jsdom
import { act, createRef, StrictMode } from "react";
import { describe, expect, it, vi } from "vitest";
import type { NeuralRenderModel } from "../model/renderModel";
import { recordingFactories, type Made } from "../test-support/fakeRenderers";
import { edge, node, renderModel } from "../test-support/fakes";
import { withTestRoot } from "../test-support/reactRoot";
import { NeuralStage, type NeuralStageHandle, type NeuralStageProps } from "./NeuralStage";

const view = withTestRoot();

const model = (n: number, edges = 0): NeuralRenderModel =>
  renderModel({
    nodes: Array.from({ length: n }, (_, i) => node(`n${i}`, i % 2 ? "knowledge" : "tool", { label: `节点 ${i}` })),
    edges: Array.from({ length: edges }, (_, i) => edge(`e${i}`, `n${i}`, `n${i + 1}`)),
  });

function show(made: Made, props: Partial<NeuralStageProps> = {}, ref = createRef<NeuralStageHandle>()) {
  const all: NeuralStageProps = { model: model(3, 2), selectedIds: [], motion: "full", quality: "auto", onPick: vi.fn(), factories: made.factories, ...props };
  view.render(<NeuralStage ref={ref} {...all} />);
  return { ref, props: all };
}

const q = (testId: string) => view.container.querySelector(`[data-testid="${testId}"]`);

describe("NeuralStage", () => {
  it("shows the empty overlay and zero counts for a model without nodes, and keeps the renderer", () => {
    const made = recordingFactories();
    show(made, { model: model(0) });
    expect(q("stage-empty")?.textContent).toContain("暂无可展示的神经数据");
    expect(q("stage-stats")?.textContent).toBe("WebGL 渲染 · 0 节点 · 0 边");
    expect(view.container.querySelector(".orvn-stage")?.getAttribute("data-stage")).toBe("webgl");
    expect(made.scenes[0].running).toBe(true);
  });

  it("lists the first 300 of 1,000 nodes and picks a row on click or Enter", () => {
    const made = recordingFactories({ webgl: false, canvas: false });
    const onPick = vi.fn();
    show(made, { model: model(1000), selectedIds: ["n2"], onPick });
    const rows = view.container.querySelectorAll<HTMLElement>(".orvn-list-row");
    expect(rows.length).toBe(300);
    expect(q("stage-stats")?.textContent).toBe("列表模式 · 1000 节点 · 0 边");
    expect(view.container.querySelector(".orvn-stage-notice")).toBeNull();
    expect(rows[2].classList.contains("on")).toBe(true);
    expect(rows[1].textContent).toBe("知识节点 1○空闲");
    act(() => rows[5].dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    act(() => rows[7].click());
    expect(onPick.mock.calls).toEqual([
      ["node", "n5"],
      ["node", "n7"],
    ]);
  });

  it("shows the fall-back notice in 2D and reports the mode", () => {
    const made = recordingFactories({ webgl: false });
    const onModeChange = vi.fn();
    show(made, { onModeChange });
    expect(view.container.querySelector('.orvn-stage-notice[role="status"]')?.textContent).toBe("WebGL 不可用，已启用 2D 降级渲染（低功耗档视觉）");
    expect(q("stage-stats")?.textContent).toBe("2D 降级渲染 · 3 节点 · 2 边");
    expect(onModeChange).toHaveBeenCalledWith("canvas2d");
  });

  it("tags a focused region with its node count and lets it go", () => {
    const made = recordingFactories();
    const onClearRegion = vi.fn();
    show(made, { regionFocus: "knowledge", onClearRegion });
    const tag = view.container.querySelector(".orvn-stage-region-tag")!;
    expect(tag.textContent).toBe("已聚焦脑区：知识库（1 项）· 取消聚焦");
    act(() => tag.querySelector("button")!.click());
    expect(onClearRegion).toHaveBeenCalled();
    expect(made.scenes[0].highlight).toEqual(["n1"]);
  });

  it("passes new props to the renderer it chose at mount, and the handle to it", () => {
    const made = recordingFactories();
    const { ref, props } = show(made);
    show(made, { ...props, selectedIds: ["n1"], motion: "off" }, ref);
    expect(made.scenes.length).toBe(1);
    expect(made.scenes[0].selected).toEqual(["n1"]);
    expect(made.scenes[0].quality).toEqual({ motion: "off", quality: "auto" });
    act(() => {
      ref.current!.focusOn("n1");
      ref.current!.setView("top");
      ref.current!.setAutoRotate(true);
    });
    expect(made.scenes[0].calls.slice(-3)).toEqual(["focusOn:n1", "setView:top", "setAutoRotate:true"]);
    expect(ref.current!.getStats()).toMatchObject({ nodes: 3, edges: 2 });
  });

  it("shows the stress banner from the page query", () => {
    window.history.replaceState({}, "", "/?stress=50");
    try {
      show(recordingFactories());
      const banner = q("stress-banner") as HTMLElement;
      expect(banner.getAttribute("role")).toBe("alert");
      expect(banner.textContent).toBe("⚠ 合成压力注入中：50 事件/秒（基准数据，非业务）");
    } finally {
      window.history.replaceState({}, "", "/");
      delete window.__neuralDebug;
    }
  });

  it("releases every renderer over many mounts, also under strict mode", () => {
    const made = recordingFactories();
    for (let i = 0; i < 10; i++) {
      view.render(
        <StrictMode>
          <NeuralStage model={model(3)} selectedIds={[]} motion="full" quality="auto" onPick={vi.fn()} factories={made.factories} />
        </StrictMode>,
      );
      view.render(<></>);
    }
    expect(made.scenes.length).toBeGreaterThanOrEqual(10);
    expect(made.live()).toBe(0);
  });
});
