// One button per region with its colour and count; a click focuses the
// region, a second click on it lets go.

import type { NeuralRenderModel } from "../model/renderModel";
import { REGIONS, type RegionKey } from "../../lib/neural-graph/vocabulary";

export const LEGEND_REGIONS: readonly Exclude<RegionKey, "core">[] = ["knowledge", "experience", "skill", "plugin", "component", "tool", "agent", "task"];

interface NeuralRegionLegendProps {
  model: NeuralRenderModel;
  regionFocus: RegionKey | null | undefined;
  onRegionFocus: (region: RegionKey | null) => void;
}

export function NeuralRegionLegend({ model, regionFocus, onRegionFocus }: NeuralRegionLegendProps) {
  return (
    <div className="orvn-legend" data-testid="region-legend" aria-label="脑区图例（点击聚焦）">
      {LEGEND_REGIONS.map((key) => {
        const region = REGIONS[key];
        const count = model.regionStats[key]?.total ?? 0;
        const focused = regionFocus === key;
        return (
          <button
            key={key}
            type="button"
            className={focused ? "orvn-legend-item on" : "orvn-legend-item"}
            aria-pressed={focused}
            title={`${region.label}：${count} 项真实资产（不含装饰）${focused ? "，点击取消聚焦" : ""}`}
            onClick={() => onRegionFocus(focused ? null : key)}
          >
            <span className="orvn-legend-dot" style={{ background: region.css }} aria-hidden="true" />
            <span className="orvn-legend-name">{region.label}</span>
            <span className="orvn-legend-count">{count}</span>
          </button>
        );
      })}
    </div>
  );
}
