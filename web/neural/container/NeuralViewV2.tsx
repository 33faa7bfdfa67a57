// The neural view as the tab places it: it takes its view model from a
// source, hands the screen the snapshot form, and adds the commander strip,
// the verdict and autonomy panel and the goal-planning flow. A goal never
// leaves from here as a command: it is previewed first, and only the
// preview's confirmation hands it on as an intent.

import { useCallback, useLayoutEffect, useMemo, useState } from "react";
import type { NeuralViewModel } from "../../lib/neural-graph/schema";
import type { NeuralSource } from "../../lib/neural-graph/sources";
import { toSnapshot } from "../model/adapter";
import type { PlanPreview } from "../model/planPreview";
import { NeuralScreen } from "../screen/NeuralScreen";
import { NeuralAutonomyPanel } from "./NeuralAutonomyPanel";
import { NeuralCoreStrip } from "./NeuralCoreStrip";
import { PlanOverlay } from "./plan/PlanOverlay";
import { usePlanPreview } from "./plan/usePlanPreview";
import { NeuralViewContext, type CommandIntent, type NeuralViewControls } from "./viewContext";

/** A source whose view model does not change: the tab makes one per view. */
export type ViewSource = Pick<NeuralSource, "start" | "stop">;

export interface NeuralViewV2Props extends NeuralViewControls {
  source: ViewSource;
  planPreviewFetcher?: (goalText: string) => Promise<PlanPreview>;
}

/** The source's latest view model; an error marks it reconnecting. */
function useSourceView(source: ViewSource): NeuralViewModel | undefined {
  const [data, setData] = useState<NeuralViewModel | undefined>(undefined);
  // before paint, so a new source never shows the previous view model
  useLayoutEffect(() => {
    source.start({
      onSnapshot: setData,
      onError: () => setData((d) => (d ? { ...d, freshness: "reconnecting" } : d)),
    });
    return () => source.stop();
  }, [source]);
  return data;
}

export function NeuralViewV2(props: NeuralViewV2Props) {
  const { source, planPreviewFetcher, onCommandIntent } = props;
  const data = useSourceView(source);
  const { plan, requestPreview, close } = usePlanPreview(data, planPreviewFetcher);

  const routeIntent = useCallback(
    (intent: CommandIntent) => {
      if (intent.kind === "submit_goal") requestPreview(intent.text);
      else onCommandIntent(intent);
    },
    [requestPreview, onCommandIntent],
  );
  const context = useMemo(() => ({ data, requestPreview }), [data, requestPreview]);
  const model = useMemo(() => (data ? toSnapshot(data) : undefined), [data]);

  if (!data || !model) return <div className="orvnv2-empty">等待 V2 数据…（未收到快照）</div>;
  const canConfirm = data.mode === "live" && data.controls.allowed.includes("submit_goal");
  return (
    <NeuralViewContext.Provider value={context}>
      <div className="orvnv2-root" data-mode-v2={data.mode} data-testid="neural-view-v2">
        <NeuralScreen
          model={model}
          selectedIds={props.selectedIds}
          motion={props.motion}
          quality={props.quality}
          onSelect={props.onSelect}
          onEvidence={props.onEvidence}
          onCommandIntent={routeIntent}
          stageFactories={props.stageFactories}
          topLine={<NeuralCoreStrip data={data} />}
          sideCard={<NeuralAutonomyPanel data={data} />}
          stageOverlay={<PlanOverlay plan={plan} canConfirm={canConfirm} onConfirm={(text) => onCommandIntent({ kind: "submit_goal", text })} onClose={close} />}
        />
      </div>
    </NeuralViewContext.Provider>
  );
}
