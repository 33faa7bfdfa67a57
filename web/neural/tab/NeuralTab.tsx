// The page of the tab "神经星环": the data-mode bar, motion and tenant
// controls, the status chip that says which source is on screen, and the
// neural view over the controller's current view model — or, without one,
// the empty state with its reason. No demo data is ever shown in the
// backend modes.

import "../neural.css";
import { useCallback, useEffect, useMemo, useState } from "react";
import type { AuditStore } from "../../audit/auditStore";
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

const MODES: readonly [string, string][] = [
  ["mock", "Mock"],
  ["replay", "回放"],
  ["controlled", "本地受控"],
  ["live", "远程生产"],
];
const MOTION_LABELS: Readonly<Record<Motion, string>> = { full: "全动", reduced: "减动", off: "暂停" };
const NEXT_MOTION: Readonly<Record<Motion, Motion>> = { full: "reduced", reduced: "off", off: "full" };
const failureContext = (runtime: RuntimeId): FailureContext => ({ asked: "神经星环快照", identity: "cmdcenter", runtime, demo: true });

// Where each stream stopped, kept while the page lives so a return to the tab resumes it.
const RESUME_POINTS = new ResumePoints();

function newController(): NeuralTabController {
  return new NeuralTabController({
    listenFrames: listenKind(STREAMS.neuralEvents),
    raiseRevoke: (runKey) => window.dispatchEvent(new CustomEvent(REVOKE_EVENT, { detail: { runKey } })),
    resume: RESUME_POINTS,
  });
}

/** The view as a source that delivers it once. */
const viewSource = (view: NeuralViewModel): ViewSource => ({
  start: (listener) => listener.onSnapshot(view),
  stop: () => undefined,
});

const prefersReducedMotion = () => typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

function TenantField({ tenant, onTenantChange }: Pick<NeuralTabProps, "tenant" | "onTenantChange">) {
  const [draft, setDraft] = useState(tenant);
  useEffect(() => setDraft(tenant), [tenant]);
  const commit = () => {
    const next = draft.trim();
    if (next !== "" && next !== tenant) onTenantChange(next);
    else setDraft(tenant);
  };
  return (
    <label className="orvd-tenant" title="一般保持 default 不用改（多团队/多设备隔离时才需要换）">
      租户{" "}
      <input
        data-testid="orvd-tenant"
        value={draft}
        style={{ width: `${Math.max(8, draft.length + 2)}ch` }}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === "Enter") commit();
        }}
      />
    </label>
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
  const modeLabel = MODES.find(([mode]) => mode === dataMode)?.[1] ?? dataMode;
  const failed = state.loadStatus === "offline" || state.loadStatus === "permission";
  // a failure the body explains is said there once; the chip names the state
  const explained = !source && failed && state.message !== "";
  const chip = switching ? switchingChip() : statusChip(state, dataMode, runtime, tenant, explained ? "body" : "chip");
  const backend = dataMode === "controlled" || dataMode === "live";
  return (
    <div className="orvd-tab orvd-neural" data-testid="orvd-page-neural">
      <div className="orvd-neural-head">
        <div className="orvd-modebar" role="group" aria-label="数据模式">
          {MODES.map(([mode, label]) => (
            <button key={mode} type="button" className={mode === dataMode ? "on" : undefined} aria-pressed={mode === dataMode} onClick={() => props.onModeChange(mode)}>
              {label}
            </button>
          ))}
        </div>
        <button
          type="button"
          className="orvd-motion"
          data-testid="orvd-motion"
          title="动效三档：全动 / 减动 / 暂停（尊重系统减少动态偏好）"
          onClick={() => setMotion(NEXT_MOTION[motion])}
        >
          动效·{MOTION_LABELS[motion]}
        </button>
        {backend && <TenantField tenant={tenant} onTenantChange={props.onTenantChange} />}
        <span className={chip.className} data-testid={chip.testId} title={chip.text}>
          {chip.text}
        </span>
      </div>
      {switching ? (
        <div className="orvd-empty" data-testid="neural-switching">
          {switchingText(modeLabel)}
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
        <div className="orvd-empty" data-testid="neural-empty">
          {explained ? (
            <FailureExplained text={state.message} context={failureContext(runtime)}>
              该模式下无可展示数据：{state.message}
            </FailureExplained>
          ) : (
            <>该模式下无可展示数据：{state.message || "未取到快照"}</>
          )}
        </div>
      )}
    </div>
  );
}
