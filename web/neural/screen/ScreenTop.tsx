// The screen's top bar: the title, the data mode and its freshness (or the
// demo stream's note), the fall-back badge of a stage without WebGL, the
// metrics and the container's line under them.

import type { ReactNode } from "react";
import type { NeuralRenderModel } from "../model/renderModel";
import type { StageMode } from "../stage/stageHost";
import { FreshnessBadge, MetricStrip, ModeBanner } from "./badges";

const FALLBACK_TEXT: Readonly<Record<StageMode, string>> = { webgl: "", canvas2d: "2D 渲染", list: "列表模式" };

interface ScreenTopProps {
  render: NeuralRenderModel;
  workspaceId: string;
  stageMode: StageMode;
  topLine: ReactNode;
}

export function ScreenTop({ render, workspaceId, stageMode, topLine }: ScreenTopProps) {
  const showFreshness = render.mode === "live" || render.freshness !== "live";
  return (
    <header className="orvn-top">
      <div className="orvn-brand">
        <h1>Tessarin中枢 · 神经星环</h1>
        <ModeBanner mode={render.mode} workspaceId={workspaceId} />
        {showFreshness ? (
          <FreshnessBadge freshness={render.freshness} />
        ) : (
          <span className="orvn-badge orvn-demo-stream" role="status">
            <span aria-hidden="true">◈</span> 演示流运行中（连接状态仅在实时模式呈现）
          </span>
        )}
        {stageMode !== "webgl" && (
          <span className="orvn-badge orvn-fallback" data-testid="fallback-badge">
            已降级：{FALLBACK_TEXT[stageMode]}
          </span>
        )}
      </div>
      <MetricStrip metrics={render.metrics} />
      {topLine}
    </header>
  );
}
