// The body of the neural view: the top bar, the data-quality warning, the
// two panels around the stage with its controls, the aggregation note, the
// detail drawer, the performance line and, at the bottom, the command dock.

import { memo, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from "react";
import type { NeuralSnapshot } from "../../lib/neural-graph/schema";
import type { RegionKey } from "../../lib/neural-graph/vocabulary";
import { normalizeSnapshot } from "../model/normalize";
import { NeuralCommandDock } from "../container/NeuralCommandDock";
import { NeuralViewContext, type NeuralViewControls } from "../container/viewContext";
import { PopoverRail, PopoverRailContext } from "../controls/stagePopovers";
import { NeuralStage, type NeuralStageHandle } from "../stage/NeuralStage";
import type { Motion } from "../stage/renderer";
import type { StageMode } from "../stage/stageHost";
import { PulseAggregation } from "./AggregateNote";
import { DataWarnings } from "./DataWarnings";
import { NeuralDetailDrawer } from "./NeuralDetailDrawer";
import { NeuralLeftPanel } from "./NeuralLeftPanel";
import { NeuralRightPanel } from "./NeuralRightPanel";
import { PerfLine } from "./PerfLine";
import { PopoverLayer } from "./PopoverLayer";
import { ScreenTop } from "./ScreenTop";
import { StageControls } from "./StageControls";
import { useAutoQuality } from "./useAutoQuality";
import { useDetailDrawer } from "./useDetailDrawer";
import { useEscapeOrder } from "./useEscapeOrder";
import { useReducedMotion } from "./useReducedMotion";
import { useRiskFilter } from "./useRiskFilter";
import { useStageCamera } from "./useStageCamera";
import { useStagePerf } from "./useStagePerf";

export interface NeuralScreenProps extends NeuralViewControls {
  model: NeuralSnapshot;
  /** A full-width line under the title and metrics (the container's core strip). */
  topLine?: ReactNode;
  /** A card under the left panel (the container's verdicts and autonomy evidence). */
  sideCard?: ReactNode;
  /** Laid over the stage in its popover rail (the container's plan preview and its status). */
  stageOverlay?: ReactNode;
}

export const NeuralScreen = memo(function NeuralScreen(props: NeuralScreenProps) {
  const { model, selectedIds, onSelect, onEvidence } = props;
  const { data } = useContext(NeuralViewContext);
  const render = useMemo(() => normalizeSnapshot(model), [model]);
  const stage = useRef<NeuralStageHandle>(null);
  const [regionFocus, setRegionFocus] = useState<RegionKey | null>(null);
  const [stageMode, setStageMode] = useState<StageMode>("webgl");
  const reducedMotion = useReducedMotion();
  const [popovers] = useState(() => new PopoverRail());
  const { perf, onPerf, latestFps } = useStagePerf();
  const quality = useAutoQuality(props.quality, latestFps);
  const camera = useStageCamera(stage, onSelect);
  const drawer = useDetailDrawer(selectedIds, onSelect);
  const clearRegion = useCallback(() => setRegionFocus(null), []);
  useEscapeOrder(popovers, regionFocus, clearRegion, drawer.close);
  const motion: Motion = reducedMotion && props.motion === "full" ? "reduced" : props.motion;
  const risk = useRiskFilter(data);

  return (
    <PopoverRailContext.Provider value={popovers}>
      <div className={`orvik-neural orvn-root orvn-motion-${motion} orvn-quality-${quality}`} data-testid="neural-view" data-mode={render.mode} data-freshness={render.freshness}>
        <ScreenTop render={render} workspaceId={model.workspaceId} stageMode={stageMode} topLine={props.topLine} />
        <DataWarnings model={render} />
        <div className="orvn-body">
          <div className="orvn-side">
            <NeuralLeftPanel model={render} onPick={drawer.pick} onEvidence={onEvidence} />
            {props.sideCard}
          </div>
          <div className="orvn-center">
            <NeuralStage
              ref={stage}
              model={render}
              selectedIds={selectedIds}
              regionFocus={regionFocus}
              highlightIds={risk.highlightIds}
              motion={motion}
              quality={quality}
              onPick={drawer.pick}
              onModeChange={setStageMode}
              onPerf={onPerf}
              onClearRegion={clearRegion}
              factories={props.stageFactories}
            />
            {render.nodes.length > 0 && <StageControls model={render} camera={camera} regionFocus={regionFocus} onRegionFocus={setRegionFocus} riskFilter={risk.filter} />}
            <PulseAggregation pulses={render.pulses} belowTag={regionFocus !== null} />
            <PopoverLayer popovers={popovers} overlay={props.stageOverlay}>
              {drawer.open && (
                <NeuralDetailDrawer
                  model={render}
                  view={data}
                  selectedIds={drawer.ids}
                  onPick={drawer.pick}
                  onEvidence={onEvidence}
                  onFocus={camera.focusNode}
                  onClose={drawer.close}
                />
              )}
            </PopoverLayer>
            {perf && <PerfLine perf={perf} />}
          </div>
          <NeuralRightPanel model={render} onEvidence={onEvidence} />
        </div>
        <NeuralCommandDock model={model} onCommandIntent={props.onCommandIntent} />
      </div>
    </PopoverRailContext.Provider>
  );
});
