// What the stage lays over its drawing: the empty note, the renderer's
// notice and the stress banner, the stats line and the focused region's tag.

import type { NeuralRenderModel } from "../model/renderModel";
import { REGIONS, type RegionKey } from "../../lib/neural-graph/vocabulary";
import type { StageMode, StageStatus } from "./stageHost";

const MODE_TEXT: Readonly<Record<StageMode, string>> = { webgl: "WebGL 渲染", canvas2d: "2D 降级渲染", list: "列表模式" };

export function StageEmpty() {
  return (
    <div className="orvn-stage-empty" data-testid="stage-empty">
      <span className="orvn-stage-empty-icon" aria-hidden="true">
        ◍
      </span>
      <div>暂无可展示的神经数据</div>
      <div className="orvn-stage-empty-sub">等待快照接入或选择其他项目；空数据不伪造活动</div>
    </div>
  );
}

/** The renderer's notice (the list says its own) and the stress run's banner. */
export function StageNotices({ status }: { status: StageStatus }) {
  return (
    <>
      {status.notice && status.mode !== "list" && (
        <div className="orvn-stage-notice" role="status">
          {status.notice}
        </div>
      )}
      {status.banner !== "" && (
        <div className="orvn-stage-notice" role="alert" data-testid="stress-banner" style={{ color: "#f5c26b", borderColor: "#a97b2f" }}>
          {status.banner}
        </div>
      )}
    </>
  );
}

export function StageStats({ mode, model }: { mode: StageMode; model: NeuralRenderModel }) {
  return (
    <div className="orvn-stage-meta" data-testid="stage-stats">
      {MODE_TEXT[mode]} · {model.nodes.length} 节点 · {model.edges.length} 边
    </div>
  );
}

export function RegionTag({ region, model, onClear }: { region: RegionKey; model: NeuralRenderModel; onClear: () => void }) {
  const count = model.nodes.filter((n) => n.region === region).length;
  return (
    <div className="orvn-stage-region-tag" style={{ borderColor: REGIONS[region].css }}>
      已聚焦脑区：{REGIONS[region].label}（{count} 项）·{" "}
      <button type="button" onClick={onClear}>
        取消聚焦
      </button>
    </div>
  );
}
