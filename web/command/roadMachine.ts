// The command road as one state and the events that move it: the revision
// machine of revision.ts (a revision opened by every key change, real preview
// and capability choice; what was frozen or prepared for one revision good
// for that revision only) and what each step shows beside it. A reply carries
// the revision, key or lookup it was asked for; once that is gone the reply
// is late and leaves the state as it was.
import type { PlanPreviewReply, RunArtifact } from "../bridge/replies";
import type { CapabilityOption, Settlement } from "./capabilityChoice";
import { contextKey, nextRevision, observe, revisionKey, startRoad, type FrozenRevision, type PreparedContract, type Road, type RunCard } from "./revision";

export interface Draft {
  goal: string;
  inputs: string;
  grants: string;
}

export interface RoadState {
  /** the tenant and data mode the road was last seen in */
  tenant: string;
  dataMode: string;
  draft: Draft;
  road: Road;
  plan: PlanPreviewReply | null;
  previewBusy: boolean;
  previewError: string;
  capNote: string;
  options: CapabilityOption[];
  selectionRequired: boolean;
  replaced: boolean;
  prepareBusy: boolean;
  prepareError: string;
  /** the one busy step of the run card: submission, cancel or recall */
  submitBusy: boolean;
  submitError: string;
  recallInput: string;
  artifacts: RunArtifact[];
  artifactsError: string;
  locateText: string;
  sampleNote: string;
  /** raised by every run lookup and every reset, so an older lookup's reply is late */
  lookup: number;
}

/** What a frozen revision takes from the step that froze it; the machine adds the revision and the capability. */
export type FrozenContent = Omit<FrozenRevision, "generation" | "capability">;

/** One of two reads asked for together: its value, or why it failed. */
export type Read<T> = { value: T } | { error: string };

export type RoadEvent =
  | { type: "seen"; tenant: string; dataMode: string }
  | { type: "edited"; patch: Partial<Draft> }
  | { type: "sampleLoaded"; goal: string; inputs: string; note: string }
  | { type: "demoPreviewed"; plan: PlanPreviewReply }
  | { type: "previewAsked" }
  | { type: "previewed"; generation: number; plan: PlanPreviewReply; settled: Settlement; frozen: FrozenContent }
  | { type: "previewFailed"; generation: number; error: string }
  | { type: "previewDone" }
  | { type: "capabilityRefused"; note: string }
  | { type: "capabilityChosen"; seenKey: string; option: CapabilityOption; frozen: FrozenContent }
  | { type: "prepareAsked" }
  | { type: "prepared"; generation: number; contract: PreparedContract }
  | { type: "prepareFailed"; generation: number; error: string }
  | { type: "prepareDone" }
  | { type: "runStepAsked" }
  | { type: "submitted"; generation: number; tenant: string; card: RunCard }
  | { type: "submitFailed"; generation: number; tenant: string; error: string }
  | { type: "runStepFailed"; error: string }
  | { type: "cancelled"; runKey: string; status: string }
  | { type: "recallAsked"; runKey: string }
  | { type: "recalled"; lookup: number; runKey: string; origin: string; tenant: string; at: string; detail: Read<string>; list: Read<RunArtifact[]> }
  | { type: "runStepDone" }
  | { type: "evidenceLocating"; text: string }
  | { type: "evidenceFound"; card: RunCard; list: Read<RunArtifact[]>; text: string }
  | { type: "recallTyped"; text: string }
  | { type: "artifactsFailed"; error: string }
  | { type: "newTask" };

const keyOf = (draft: Draft, tenant: string, dataMode: string) => revisionKey(draft.goal, draft.inputs, draft.grants, tenant, dataMode);

/** The road as a tab starts it: an empty draft, nothing frozen, nothing shown. */
export function startRoadState(tenant: string, dataMode: string): RoadState {
  const draft = { goal: "", inputs: "", grants: "" };
  return {
    tenant,
    dataMode,
    draft,
    road: startRoad(keyOf(draft, tenant, dataMode), contextKey(tenant, dataMode)),
    plan: null,
    previewBusy: false,
    previewError: "",
    capNote: "",
    options: [],
    selectionRequired: false,
    replaced: false,
    prepareBusy: false,
    prepareError: "",
    submitBusy: false,
    submitError: "",
    recallInput: "",
    artifacts: [],
    artifactsError: "",
    locateText: "",
    sampleNote: "",
    lookup: 0,
  };
}

/** Whether a reply arrives for a revision, key or lookup that is no longer the current one. */
export function isLate(state: RoadState, event: RoadEvent): boolean {
  const { road } = state;
  switch (event.type) {
    case "previewed":
    case "previewFailed":
    case "prepared":
    case "prepareFailed":
      return event.generation !== road.generation;
    case "submitted":
    case "submitFailed":
      // the revision moved on, or another tenant's context replaced it, while the reply was under way
      return event.generation !== road.generation || road.frozen?.tenant !== event.tenant;
    case "capabilityChosen":
      return event.seenKey !== road.seenKey;
    case "recalled":
      return event.lookup !== state.lookup;
    default:
      return false;
  }
}

/** A card for another run drops the artifact list of the one before. */
function showCard(state: RoadState, card: RunCard | null): RoadState {
  const other = card?.runKey !== state.road.card?.runKey;
  return { ...state, ...(other ? { artifacts: [], artifactsError: "" } : {}), road: { ...state.road, card } };
}

function withList(state: RoadState, list: Read<RunArtifact[]>): RoadState {
  return "value" in list ? { ...state, artifacts: list.value } : { ...state, artifactsError: list.error };
}

function edit(state: RoadState, patch: Partial<Draft>): RoadState {
  const draft = { ...state.draft, ...patch };
  return { ...state, draft, road: observe(state.road, keyOf(draft, state.tenant, state.dataMode), contextKey(state.tenant, state.dataMode)) };
}

/** The tenant or the data mode seen: another one drops what the last one showed; the road observes the keys. */
function see(state: RoadState, tenant: string, dataMode: string): RoadState {
  const context = contextKey(tenant, dataMode);
  const road = observe(state.road, keyOf(state.draft, tenant, dataMode), context);
  if (road === state.road && tenant === state.tenant && dataMode === state.dataMode) return state;
  // a plan of another mode or tenant is not shown: a demo plan never stands in a real mode
  const moved =
    context !== state.road.seenContext ? { lookup: state.lookup + 1, plan: null, capNote: "", options: [], selectionRequired: false, replaced: false, prepareError: "" } : {};
  return { ...state, ...moved, tenant, dataMode, road };
}

/** A real preview freezes its revision with the capability it settled on, and shows the choice it leaves. */
function freezePreview(state: RoadState, event: Extract<RoadEvent, { type: "previewed" }>): RoadState {
  const { settled } = event;
  return {
    ...state,
    plan: event.plan,
    capNote: settled.note,
    options: settled.options,
    selectionRequired: settled.selectionRequired,
    replaced: false,
    road: { ...state.road, frozen: { generation: event.generation, ...event.frozen, capability: settled.capability } },
  };
}

/** An explicit choice opens a revision of its own, frozen with the chosen capability, and replaces the preview's suggestion. */
function chooseCapability(state: RoadState, option: CapabilityOption, frozen: FrozenContent): RoadState {
  const advanced = nextRevision(state.road);
  const generation = advanced.generation;
  const capability = { name: option.id, version: option.version, ...(option.digest ? { digest: option.digest } : {}) };
  return {
    ...state,
    road: { ...advanced, frozen: { generation, ...frozen, capability } },
    replaced: true,
    prepareError: "",
    capNote: `已显式选择已登记能力 ${option.id}@${option.version}（新修订 g${generation}）——原通用建议已替换且不可再用于执行；受信准备与确认提交以本合同为准`,
  };
}

/** A recalled run's status: on the card when it is the card's run, else on a card of its own; or why the detail failed. */
function showRecalled(state: RoadState, event: Extract<RoadEvent, { type: "recalled" }>): RoadState {
  if (!("value" in event.detail)) return { ...state, submitError: event.detail.error };
  const status = event.detail.value;
  const onCard = state.road.card;
  const card: RunCard =
    onCard?.runKey === event.runKey
      ? { ...onCard, status }
      : {
          runKey: event.runKey,
          status,
          goal: event.runKey,
          at: event.at,
          tenant: event.tenant,
          origin: event.origin,
          generation: onCard?.generation ?? -1,
          idemKey: onCard?.idemKey ?? "(找回)",
        };
  return { ...state, road: { ...state.road, card } };
}

/** The next task starts from the draft as it is: no card, plan, frozen revision or preparation; a lookup under way is late. */
function clearTask(state: RoadState): RoadState {
  const cleared = showCard({ ...state, lookup: state.lookup + 1 }, null);
  return { ...cleared, plan: null, road: { ...cleared.road, frozen: null, prepared: null } };
}

export function roadReducer(state: RoadState, event: RoadEvent): RoadState {
  if (isLate(state, event)) return state;
  const { road } = state;
  switch (event.type) {
    case "seen":
      return see(state, event.tenant, event.dataMode);
    case "edited":
      return edit(state, event.patch);
    case "sampleLoaded":
      return { ...edit(state, { goal: event.goal, inputs: event.inputs }), sampleNote: event.note };
    case "demoPreviewed":
      return { ...state, previewError: "", plan: event.plan };
    case "previewAsked":
      return { ...state, previewBusy: true, previewError: "", road: nextRevision(road) };
    case "previewed":
      return freezePreview(state, event);
    case "previewFailed":
      return { ...state, plan: null, previewError: event.error, road: { ...road, frozen: null } };
    case "previewDone":
      return { ...state, previewBusy: false };
    case "capabilityRefused":
      return { ...state, capNote: event.note };
    case "capabilityChosen":
      return chooseCapability(state, event.option, event.frozen);
    case "prepareAsked":
      return { ...state, prepareBusy: true, prepareError: "" };
    case "prepared":
      return { ...state, road: { ...road, prepared: event.contract } };
    case "prepareFailed":
      return { ...state, prepareError: event.error };
    case "prepareDone":
      return { ...state, prepareBusy: false };
    case "runStepAsked":
      return { ...state, submitBusy: true, submitError: "" };
    case "submitted":
      return showCard(state, event.card);
    case "submitFailed":
    case "runStepFailed":
      return { ...state, submitError: event.error };
    case "cancelled":
      return road.card?.runKey === event.runKey ? { ...state, road: { ...road, card: { ...road.card, status: event.status } } } : state;
    case "recallAsked":
      return { ...state, lookup: state.lookup + 1, submitBusy: true, submitError: "", artifacts: [], artifactsError: "", recallInput: event.runKey };
    case "recalled":
      return withList(showRecalled(state, event), event.list);
    case "runStepDone":
      return { ...state, submitBusy: false };
    case "evidenceLocating":
      return { ...state, locateText: event.text };
    case "evidenceFound":
      return { ...withList(showCard({ ...state, lookup: state.lookup + 1 }, event.card), event.list), locateText: event.text };
    case "recallTyped":
      return { ...state, recallInput: event.text };
    case "artifactsFailed":
      return { ...state, artifactsError: event.error };
    case "newTask":
      return clearTask(state);
  }
}
