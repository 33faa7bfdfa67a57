import type { SourceStatus } from "./useWarSource";

const NO_WEBGL_HINT = "当前环境不支持 3D 渲染（WebGL 不可用），请切换到 2D 模式（离子回路/雷达/矩阵雨/蜂巢/瀑布）";

/**
 * What the stage says over the drawing: loading, a failure, no nodes yet,
 * the demo stream's note, no WebGL. Each is a child of the stage itself
 * (the note is a HUD edge the drawing keeps clear of).
 */
export function StageHints({ status, note, hasNodes, noWebgl }: { status: SourceStatus; note: string; hasNodes: boolean; noWebgl: boolean }) {
  return (
    <>
      {status === "loading" && (
        <div className="warroom-hint" data-layer="overlay">
          正在加载作战大屏数据…
        </div>
      )}
      {status === "error" && (
        <div className="warroom-hint warn" data-layer="overlay">
          {note}
        </div>
      )}
      {status === "ok" && !hasNodes && (
        <div className="warroom-hint" data-layer="overlay">
          暂无节点数据（等待任务或切换数据模式）
        </div>
      )}
      {status === "ok" && note && (
        <div className="warroom-note" data-hud-edge="top">
          {note}
        </div>
      )}
      {noWebgl && (
        <div className="warroom-hint" data-layer="overlay">
          {NO_WEBGL_HINT}
        </div>
      )}
    </>
  );
}
