// The controls over a stage with nodes: the camera bar, the region legend
// and, with a view model, the risk filter beside the legend's help.

import type { RegionKey } from "../../lib/neural-graph/vocabulary";
import type { NeuralRenderModel } from "../model/renderModel";
import { NeuralLegendHelp } from "../controls/NeuralLegendHelp";
import { NeuralRegionLegend } from "../controls/NeuralRegionLegend";
import { NeuralViewBar } from "../controls/NeuralViewBar";
import type { RiskFilter } from "./useRiskFilter";
import type { useStageCamera } from "./useStageCamera";

interface StageControlsProps {
  model: NeuralRenderModel;
  camera: ReturnType<typeof useStageCamera>;
  regionFocus: RegionKey | null;
  onRegionFocus: (region: RegionKey | null) => void;
  /** The risk filter's state, when there is a view model to filter by. */
  riskFilter: RiskFilter | undefined;
}

export function StageControls({ model, camera, regionFocus, onRegionFocus, riskFilter }: StageControlsProps) {
  return (
    <>
      <NeuralViewBar onView={camera.view} onReset={camera.reset} autoRotate={camera.autoRotate} onToggleAutoRotate={camera.toggleAutoRotate} />
      <NeuralRegionLegend model={model} regionFocus={regionFocus} onRegionFocus={onRegionFocus} />
      {riskFilter && (
        <div className="orvn-filterbar" role="toolbar" aria-label="过滤">
          <button
            type="button"
            className={riskFilter.on ? "on" : undefined}
            aria-pressed={riskFilter.on}
            title="仅高亮高风险节点（V2 风险字段）"
            data-testid="risk-filter"
            onClick={riskFilter.toggle}
          >
            ⚠ 仅高风险
          </button>
          <NeuralLegendHelp />
        </div>
      )}
    </>
  );
}
