// The neural view as the tab places it: it takes its view model from a
// source, hands the screen the snapshot form, and adds the commander strip,
// the verdict and autonomy panel and the goal-planning flow. A goal never
// leaves from here as a command: it is previewed first, and only the
// preview's confirmation hands it on as an intent.

import { useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { toSnapshot } from "../model/adapter";
import { synthesizePlanPreview } from "../model/demoPlan";
import type { PlanPreview } from "../model/planPreview";
import type { NeuralViewModel } from "../../lib/neural-graph/schema";
import type { NeuralSource } from "../../lib/neural-graph/sources";
import { errorText } from "../../bridge/errors";
import { NeuralScreen } from "../screen/NeuralScreen";
import { NeuralAutonomyPanel } from "./NeuralAutonomyPanel";
import { NeuralCoreStrip } from "./NeuralCoreStrip";
import { NeuralPlanPreview } from "./NeuralPlanPreview";
import { NeuralViewContext, type CommandIntent, type NeuralViewControls } from "./viewContext";

/** A source whose view model does not change: the tab makes one per view. */
export type ViewSource = Pick<NeuralSource, "start" | "stop">;

export interface NeuralViewV2Props extends NeuralViewControls {
  source: ViewSource;
  planPreviewFetcher?: (goalText: string) => Promise<PlanPreview>;
}

export const LIVE_PLANNER_MISSING = "Live 规划器未接入：请经「命令与审批」真实预览/受信准备流程（本视图不再本地合成占位预览）";

export function NeuralViewV2(props: NeuralViewV2Props) {
  const { source, planPreviewFetcher, onCommandIntent } = props;
  const [data, setData] = useState<NeuralViewModel | undefined>(undefined);
  const [planning, setPlanning] = useState(false);
  const [planError, setPlanError] = useState("");
  const [preview, setPreview] = useState<PlanPreview | undefined>(undefined);
  const latest = useRef(data);
  latest.current = data;
  // a later request replaces an earlier one still waiting on the planner
  const request = useRef(0);

  // before paint, so a new source never shows the previous view model
  useLayoutEffect(() => {
    source.start({
      onSnapshot: setData,
      onError: () => setData((d) => (d ? { ...d, freshness: "reconnecting" } : d)),
    });
    return () => source.stop();
  }, [source]);
  useLayoutEffect(() => () => void (request.current += 1), []);

  const requestPreview = useCallback(
    (goalText: string) => {
      const now = new Date().toISOString();
      const ticket = ++request.current;
      if (latest.current?.mode !== "live") {
        setPlanning(false);
        setPreview(synthesizePlanPreview(goalText, now));
        return;
      }
      if (!planPreviewFetcher) {
        setPreview(undefined);
        setPlanError(LIVE_PLANNER_MISSING);
        return;
      }
      setPlanning(true);
      setPlanError("");
      planPreviewFetcher(goalText).then(
        (plan) => {
          if (ticket !== request.current) return;
          setPreview(plan);
          setPlanning(false);
        },
        (err) => {
          if (ticket !== request.current) return;
          setPreview(undefined);
          setPlanError(errorText(err));
          setPlanning(false);
        },
      );
    },
    [planPreviewFetcher],
  );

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
          stageOverlay={
            <>
              {planning && (
                <div className="orvn-empty orvn-plan-status" role="status">
                  真实规划中…（经受信准备窄桥）
                </div>
              )}
              {planError && (
                <div className="orvn-empty orvn-plan-status" role="alert" style={{ color: "#ff7a8a" }}>
                  {planError}
                </div>
              )}
              {preview && (
                <NeuralPlanPreview
                  preview={preview}
                  canConfirm={canConfirm}
                  onConfirm={() => {
                    onCommandIntent({ kind: "submit_goal", text: preview.goalText });
                    setPreview(undefined);
                  }}
                  onDismiss={() => setPreview(undefined)}
                />
              )}
            </>
          }
        />
      </div>
    </NeuralViewContext.Provider>
  );
}
