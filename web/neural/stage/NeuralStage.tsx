// The centre of the neural screen: one renderer at a time inside the stage
// host, with the empty overlay, the list fall-back, notices and the stats line.

import { forwardRef, useImperativeHandle, useRef } from "react";
import type { RendererStats, StressOptions, ViewKey } from "./renderer";
import { StageList } from "./StageList";
import { RegionTag, StageEmpty, StageNotices, StageStats } from "./StageOverlays";
import type { StageFactories, StageInputs } from "./stageHost";
import { useStageHost, type StageCallbacks } from "./useStageHost";

export interface NeuralStageProps extends StageInputs, StageCallbacks {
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

export const NeuralStage = forwardRef<NeuralStageHandle, NeuralStageProps>(function NeuralStage(props, ref) {
  const hostRef = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const inputs: StageInputs = {
    model: props.model,
    selectedIds: props.selectedIds,
    regionFocus: props.regionFocus,
    highlightIds: props.highlightIds,
    motion: props.motion,
    quality: props.quality,
  };
  const { stageRef, status } = useStageHost(hostRef, inputs, props.factories, latest);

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
    [stageRef],
  );

  const { model, regionFocus } = props;
  return (
    <div className="orvn-stage" data-stage={status.mode} data-layer="backdrop">
      <div className="orvn-stage-host" data-testid="stage-host" ref={hostRef} data-layer="backdrop" />
      {model.nodes.length === 0 && <StageEmpty />}
      {status.mode === "list" && <StageList nodes={model.nodes} selectedIds={props.selectedIds} onPick={(kind, id) => latest.current.onPick(kind, id)} />}
      <StageNotices status={status} />
      <StageStats mode={status.mode} model={model} />
      {regionFocus && <RegionTag region={regionFocus} model={model} onClear={() => latest.current.onClearRegion?.()} />}
    </div>
  );
});
