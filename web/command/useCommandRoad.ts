// The command road in a tab: the machine's state (roadMachine.ts) held so a
// step reads it the moment it moved, the steps over it (roadSteps.ts), and
// what reaches the road from the tab: tenant and mode, a goal seed, an
// evidence reference.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { AuditStore } from "../audit/auditStore";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { EvidenceSeed } from "./evidence";
import { canSubmit, isStale } from "./revision";
import { isLate, roadReducer, startRoadState, type RoadState } from "./roadMachine";
import { roadSteps } from "./roadSteps";
import { isRealMode, type RoadStore } from "./steps/context";

export interface RoadInput {
  bridge: NativeBridge;
  audit: AuditStore;
  dataMode: string;
  tenant: string;
  goalSeed?: string;
  evidenceSeed?: EvidenceSeed | null;
}

/** The state readable at once by the step that moved it, shown by the next render. */
function useRoadStore(tenant: string, dataMode: string): [RoadState, RoadStore] {
  const [state, setState] = useState(() => startRoadState(tenant, dataMode));
  const ref = useRef(state);
  const store = useMemo<RoadStore>(
    () => ({
      get: () => ref.current,
      dispatch: (event) => {
        if (isLate(ref.current, event)) return false;
        const next = roadReducer(ref.current, event);
        if (next !== ref.current) {
          ref.current = next;
          setState(next);
        }
        return true;
      },
    }),
    [],
  );
  return [state, store];
}

export function useCommandRoad({ bridge, audit, dataMode, tenant, goalSeed, evidenceSeed }: RoadInput) {
  const [state, store] = useRoadStore(tenant, dataMode);
  const steps = useMemo(() => roadSteps(bridge, audit, store), [bridge, audit, store]);

  // a tenant or mode change reaches the road here, before anything paints; edits reach it at once
  useLayoutEffect(() => void store.dispatch({ type: "seen", tenant, dataMode }), [store, tenant, dataMode]);

  useEffect(() => {
    // only a new seed replaces the goal, not a re-render
    if (goalSeed) store.dispatch({ type: "edited", patch: { goal: goalSeed } });
  }, [store, goalSeed]);

  useEffect(() => {
    if (!evidenceSeed) return undefined;
    let cancelled = false;
    void steps.locateEvidence(evidenceSeed, tenant, () => cancelled);
    return () => {
      cancelled = true;
    };
    // a new reference, or another tenant or bridge while one is present, looks the run up again
  }, [evidenceSeed, tenant, steps]);

  const real = isRealMode(dataMode);
  const { road } = state;
  return {
    real,
    draft: state.draft,
    road,
    stale: isStale(road),
    submittable: real && canSubmit(road),
    plan: state.plan,
    previewBusy: state.previewBusy,
    previewError: state.previewError,
    capNote: state.capNote,
    options: state.options,
    selectionRequired: state.selectionRequired,
    replaced: state.replaced,
    prepareBusy: state.prepareBusy,
    prepareError: state.prepareError,
    submitBusy: state.submitBusy,
    submitError: state.submitError,
    recallInput: state.recallInput,
    artifacts: state.artifacts,
    artifactsError: state.artifactsError,
    locateText: state.locateText,
    sampleNote: state.sampleNote,
    editDraft: steps.editDraft,
    setRecallInput: steps.setRecallInput,
    setArtifactsError: steps.setArtifactsError,
    previewGoal: steps.previewGoal,
    selectCapability: steps.selectCapability,
    prepareTask: steps.prepareTask,
    submitTask: steps.submitTask,
    cancelRun: steps.cancelRun,
    recallRun: steps.recallRun,
    loadSample: steps.loadSample,
    newTask: steps.newTask,
  };
}

export type CommandRoad = ReturnType<typeof useCommandRoad>;
