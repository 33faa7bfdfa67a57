// The centre of the neural screen: one renderer at a time inside the stage
// host, with the empty overlay, the list fall-back, notices and the stats line.

import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from "react";
import { REGIONS } from "../../lib/neural-graph/vocabulary";
import type { NeuralPerfSample, PickHandler, RendererStats, StressOptions, ViewKey } from "./renderer";
import { StageList } from "./StageList";
import { StageHost, browserFactories, type StageFactories, type StageInputs, type StageMode, type StageStatus } from "./stageHost";

export interface NeuralStageProps extends StageInputs {
  onPick: PickHandler;
  onModeChange?: (mode: StageMode) => void;
  onPerf?: (sample: NeuralPerfSample) => void;
  onClearRegion?: () => void;
  /** How renderers are made; only tests and browser checks change it. */
  factories?: StageFactories;
}

export interface NeuralStageHandle {
  focusOn(nodeId: string): void;
  resetView(): void;
  setView(key: ViewKey): void;
  setAutoRotate(on: boolean): void;
  setShellVisible(on: boolean): void;
  setDecorVisible(on: boolean): void;
  stressStart(eventsPerSec: number, options?: StressOptions): void;
  stressStop(): void;
  getStats(): RendererStats;
}

const MODE_TEXT: Readonly<Record<StageMode, string>> = { webgl: "WebGL 渲染", canvas2d: "2D 降级渲染", list: "列表模式" };

export const NeuralStage = forwardRef<NeuralStageHandle, NeuralStageProps>(function NeuralStage(props, ref) {
  const hostRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<StageHost | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const [status, setStatus] = useState<StageStatus>({ mode: "webgl", notice: null, banner: "" });

  const inputs: StageInputs = {
    model: props.model,
    selectedIds: props.selectedIds,
    regionFocus: props.regionFocus,
    highlightIds: props.highlightIds,
    motion: props.motion,
    quality: props.quality,
  };
  // the renderer is chosen once per mount; later props reach it through update
  const [mountWith] = useState(() => ({ inputs, factories: props.factories ?? browserFactories }));

  useEffect(() => {
    const stage = new StageHost(
      hostRef.current!,
      mountWith.inputs,
      {
        onPick: (kind, id) => latest.current.onPick(kind, id),
        onPerf: (sample) => latest.current.onPerf?.(sample),
        onModeChange: (mode) => latest.current.onModeChange?.(mode),
        onStatus: setStatus,
      },
      mountWith.factories,
    );
    stageRef.current = stage;
    stage.mount();
    return () => {
      stage.dispose();
      stageRef.current = null;
    };
  }, [mountWith]);

  useEffect(() => {
    stageRef.current?.update(inputs);
  });

  useImperativeHandle(
    ref,
    () => ({
      focusOn: (id) => stageRef.current?.focusOn(id),
      resetView: () => stageRef.current?.resetView(),
      setView: (key) => stageRef.current?.setView(key),
      setAutoRotate: (on) => stageRef.current?.setAutoRotate(on),
      setShellVisible: (on) => stageRef.current?.setShellVisible(on),
      setDecorVisible: (on) => stageRef.current?.setDecorVisible(on),
      stressStart: (eventsPerSec, options) => stageRef.current?.stressStart(eventsPerSec, options),
      stressStop: () => stageRef.current?.stressStop(),
      getStats: () => stageRef.current?.getStats() ?? { nodes: 0, edges: 0, livePulses: 0 },
    }),
    [],
  );

  const { model, regionFocus } = props;
  const regionCount = regionFocus ? model.nodes.filter((n) => n.region === regionFocus).length : 0;
  return (
    <div className="orvn-stage" data-stage={status.mode} data-layer="backdrop">
      <div className="orvn-stage-host" data-testid="stage-host" ref={hostRef} data-layer="backdrop" />
      {model.nodes.length === 0 && (
        <div className="orvn-stage-empty" data-testid="stage-empty">
          <span className="orvn-stage-empty-icon" aria-hidden="true">
            ◍
          </span>
          <div>暂无可展示的神经数据</div>
          <div className="orvn-stage-empty-sub">等待快照接入或选择其他项目；空数据不伪造活动</div>
        </div>
      )}
      {status.mode === "list" && <StageList nodes={model.nodes} selectedIds={props.selectedIds} onPick={(kind, id) => latest.current.onPick(kind, id)} />}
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
      <div className="orvn-stage-meta" data-testid="stage-stats">
        {MODE_TEXT[status.mode]} · {model.nodes.length} 节点 · {model.edges.length} 边
      </div>
      {regionFocus && (
        <div className="orvn-stage-region-tag" style={{ borderColor: REGIONS[regionFocus].css }}>
          已聚焦脑区：{REGIONS[regionFocus].label}（{regionCount} 项）·{" "}
          <button type="button" onClick={() => latest.current.onClearRegion?.()}>
            取消聚焦
          </button>
        </div>
      )}
    </div>
  );
});
