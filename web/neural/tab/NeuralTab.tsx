// The page of the tab "神经星环": the data-mode bar, motion and tenant
// controls, the status chip that says which source is on screen, and the
// neural view over the controller's current view model — or, without one,
// the empty state with its reason. No demo data is ever shown in the
// backend modes.

import "../neural.css";
import { useCallback, useEffect, useMemo, useState } from "react";
import type { AuditStore } from "../../audit/auditStore";
import { paceAppEvents } from "../../bridge/deskhost";
import type { RuntimeId } from "../../bridge/runtime";
import { FailureExplained } from "../../lib/failure/FailureExplained";
import type { FailureContext } from "../../lib/failure/explain";
import type { NeuralViewModel } from "../../lib/neural-graph/schema";
import { listenKind, STREAMS } from "../../lib/streams/streams";
import { NeuralViewV2, type ViewSource } from "../container/NeuralViewV2";
import type { CommandIntent } from "../container/viewContext";
import type { Motion, PickKind } from "../stage/renderer";
import { REVOKE_EVENT } from "../stage/stageHost";
import { NeuralTabController, type EvidenceHandOver } from "./controller";
import { ResumePoints, type NeuralBridge } from "./neuralRun";
import { statusChip, switchingChip, switchingText } from "./statusChip";
import { TabHead, modeLabel } from "./TabHead";
import { useFrameState } from "./useFrameState";

export interface NeuralTabProps {
  bridge: NeuralBridge;
  audit: AuditStore;
  dataMode: string;
  onModeChange(mode: string): void;
  tenant: string;
  onTenantChange(tenant: string): void;
  runtime: RuntimeId;
  onGoCommandTab(goalText?: string, evidence?: EvidenceHandOver): void;
}

const failureContext = (runtime: RuntimeId): FailureContext => ({ asked: "神经星环快照", identity: "cmdcenter", runtime, demo: true });

// Where each stream stopped, kept while the page lives so a return to the tab resumes it.
const RESUME_POINTS = new ResumePoints();

function newController(): NeuralTabController {
  return new NeuralTabController({
    listenFrames: listenKind(STREAMS.neuralEvents),
    raiseRevoke: (runKey) => window.dispatchEvent(new CustomEvent(REVOKE_EVENT, { detail: { runKey } })),
    paceEvents: paceAppEvents,
    resume: RESUME_POINTS,
  });
}

/** The view as a source that delivers it once. */
const viewSource = (view: NeuralViewModel): ViewSource => ({
  start: (listener) => listener.onSnapshot(view),
  stop: () => undefined,
});

const prefersReducedMotion = () => typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

/** Why the tab has no view to show, with the failure explained when the body is where it is said. */
function NeuralEmpty({ message, explained, runtime }: { message: string; explained: boolean; runtime: RuntimeId }) {
  return (
    <div className="orvd-empty" data-testid="neural-empty">
      {explained ? (
        <FailureExplained text={message} context={failureContext(runtime)}>
          该模式下无可展示数据：{message}
        </FailureExplained>
      ) : (
        <>该模式下无可展示数据：{message || "未取到快照"}</>
      )}
    </div>
  );
}

export function NeuralTab(props: NeuralTabProps) {
  const { bridge, audit, dataMode, tenant, runtime, onGoCommandTab } = props;
  const [controller] = useState(newController);
  const [motion, setMotion] = useState<Motion>(() => (prefersReducedMotion() ? "reduced" : "full"));
  const state = useFrameState(controller);

  useEffect(() => {
    controller.start({ bridge, audit, dataMode, tenant, runtime });
    return () => controller.stop();
  }, [controller, bridge, audit, dataMode, tenant, runtime]);

  const source = useMemo(() => (state.view ? viewSource(state.view) : undefined), [state.view]);
  const onSelect = useCallback((_kind: PickKind, id: string) => controller.select(id), [controller]);
  const onEvidence = useCallback((ref: string) => onGoCommandTab(undefined, controller.evidenceHandOver(ref)), [controller, onGoCommandTab]);
  const onCommandIntent = useCallback((intent: CommandIntent) => (intent.kind === "submit_goal" ? onGoCommandTab(intent.text) : onGoCommandTab()), [onGoCommandTab]);

  // the state on hand is the old mode's until the new mode's run takes the store over
  const switching = state.mode !== dataMode;
  const failed = state.loadStatus === "offline" || state.loadStatus === "permission";
  // a failure the body explains is said there once; the chip names the state
  const explained = !source && failed && state.message !== "";
  const chip = switching ? switchingChip() : statusChip(state, dataMode, runtime, tenant, explained ? "body" : "chip");
  return (
    <div className="orvd-tab orvd-neural" data-testid="orvd-page-neural">
      <TabHead dataMode={dataMode} onModeChange={props.onModeChange} motion={motion} onMotion={setMotion} tenant={tenant} onTenantChange={props.onTenantChange} chip={chip} />
      {switching ? (
        <div className="orvd-empty" data-testid="neural-switching">
          {switchingText(modeLabel(dataMode))}
        </div>
      ) : source ? (
        <NeuralViewV2
          source={source}
          planPreviewFetcher={controller.planPreviewFetcher()}
          selectedIds={state.selectedIds}
          motion={motion}
          quality="auto"
          onSelect={onSelect}
          onEvidence={onEvidence}
          onCommandIntent={onCommandIntent}
        />
      ) : (
        <NeuralEmpty message={state.message} explained={explained} runtime={runtime} />
      )}
    </div>
  );
}
