// The command road's steps: preview → (capability choice) → trusted
// preparation → submission → run card → refresh, cancel or recall, and the
// run an evidence reference points at (each in steps/). Each step reads the
// road, asks the bridge and hands what came back to the machine as an event;
// the machine drops a reply whose revision is gone, and the step then writes
// no audit line for it.
import type { AuditStore, PageAuditEntry } from "../audit/auditStore";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { CapabilityOption } from "./capabilityChoice";
import type { EvidenceSeed } from "./evidence";
import type { Draft } from "./roadMachine";
import { sample, type SampleId } from "./samples";
import type { RoadStore, StepContext } from "./steps/context";
import { locateEvidence } from "./steps/locateEvidence";
import { prepareTask } from "./steps/prepare";
import { previewGoal, selectCapability } from "./steps/preview";
import { cancelRun, recallRun } from "./steps/runCard";
import { submitTask } from "./steps/submit";

export function roadSteps(bridge: NativeBridge, audit: AuditStore, store: RoadStore) {
  const { get, dispatch } = store;
  const note = (kind: PageAuditEntry["kind"], summary: string) => audit.append({ at: new Date().toISOString(), kind, summary });
  const context: StepContext = { bridge, get, dispatch, note };

  const loadSample = (id: SampleId) => {
    const s = sample(id);
    dispatch({ type: "sampleLoaded", goal: s.goal, inputs: s.inputs, note: s.note });
    note("intent", s.audit);
  };

  return {
    editDraft: (patch: Partial<Draft>) => void dispatch({ type: "edited", patch }),
    previewGoal: () => previewGoal(context),
    selectCapability: (option: CapabilityOption) => selectCapability(context, option),
    prepareTask: () => prepareTask(context),
    submitTask: () => submitTask(context),
    cancelRun: () => cancelRun(context),
    recallRun: (typed = "") => recallRun(context, typed),
    locateEvidence: (seed: EvidenceSeed, tenant: string, cancelled: () => boolean) => locateEvidence(context, seed, tenant, cancelled),
    loadSample,
    newTask: () => void dispatch({ type: "newTask" }),
    setRecallInput: (text: string) => void dispatch({ type: "recallTyped", text }),
    setArtifactsError: (error: string) => void dispatch({ type: "artifactsFailed", error }),
  };
}
