// The command road's machine over a table of transitions: from a road in a
// known phase, one event, the phase and fields after it — or the same state
// when the event is a late reply.
import { describe, expect, it } from "vitest";
import type { PlanPreviewReply, RunArtifact } from "../bridge/replies";
import type { Settlement } from "./capabilityChoice";
import { phaseOf, type PreparedContract, type RevisionPhase, type RunCard } from "./revision";
import { isLate, roadReducer, startRoadState, type RoadEvent, type RoadState } from "./roadMachine";

const PLAN = { steps: [] } as unknown as PlanPreviewReply;
const CONTENT = { idemKey: "d15-k", goal: "写报告", inputs: "", tenant: "t1", origin: "https://a" };
const SETTLED: Settlement = { capability: { name: "report", version: "1.0" }, note: "按计划绑定 report@1.0", options: [], selectionRequired: false };
const contract = (generation: number): PreparedContract => ({
  preparedId: "prep-1",
  capability: "report",
  version: "1.0",
  digestFull: "",
  digestVerified: false,
  inputsSummary: "{}",
  acceptanceSummary: "",
  taskLabel: "",
  generation,
  tenant: "t1",
});
const card = (runKey: string, generation = 1): RunCard => ({
  runKey,
  status: "running",
  goal: "写报告",
  at: "t0",
  tenant: "t1",
  origin: "https://a",
  generation,
  idemKey: "d15-k",
});
const ARTIFACT = { artifact_id: "a1" } as RunArtifact;

const run = (state: RoadState, ...events: RoadEvent[]) => events.reduce(roadReducer, state);

// a road in each phase: typed, previewed (frozen at g1), prepared, and one whose preview an edit left behind
const open = run(startRoadState("t1", "live"), { type: "edited", patch: { goal: "写报告" } });
const frozen = run(open, { type: "previewAsked" }, { type: "previewed", generation: 2, plan: PLAN, settled: SETTLED, frozen: CONTENT }, { type: "previewDone" });
const prepared = run(frozen, { type: "prepared", generation: 2, contract: contract(2) });
const stale = run(prepared, { type: "edited", patch: { goal: "写周报" } });
const carded = { ...prepared, artifacts: [ARTIFACT], road: { ...prepared.road, card: card("run-1", 2) } };

type Expect = { phase?: RevisionPhase } & Record<string, unknown>;

// [case, from, event, phase and fields after it, or "late"]
const TRANSITIONS: [string, RoadState, RoadEvent, Expect | "late"][] = [
  ["typing opens a new revision", open, { type: "edited", patch: { inputs: "{}" } }, { phase: "open", generation: 2 }],
  ["blanks around the goal are the same revision", prepared, { type: "edited", patch: { goal: " 写报告 " } }, { phase: "prepared", generation: 2 }],
  ["an edit leaves the preview and its preparation behind", prepared, { type: "edited", patch: { grants: "g1" } }, { phase: "stale", generation: 3, prepared: null }],
  [
    "a sample fills goal and inputs and says so",
    open,
    { type: "sampleLoaded", goal: "样例", inputs: "{}", note: "样例说明" },
    { phase: "open", sampleNote: "样例说明", draft: { goal: "样例", inputs: "{}", grants: "" } },
  ],
  [
    "another tenant drops card, revision and what the last one showed",
    carded,
    { type: "seen", tenant: "t2", dataMode: "live" },
    { phase: "open", card: null, plan: null, capNote: "", lookup: carded.lookup + 1, generation: 3 },
  ],
  ["a real preview opens a revision and is busy", frozen, { type: "previewAsked" }, { phase: "stale", generation: 3, previewBusy: true, prepared: null }],
  [
    "the preview's reply freezes its revision",
    run(open, { type: "previewAsked" }),
    { type: "previewed", generation: 2, plan: PLAN, settled: SETTLED, frozen: CONTENT },
    { phase: "frozen", plan: PLAN, capNote: SETTLED.note, frozen: { generation: 2, capability: { name: "report", version: "1.0" } } },
  ],
  [
    "a preview's reply after an edit is late",
    run(open, { type: "previewAsked" }, { type: "edited", patch: { goal: "改了" } }),
    { type: "previewed", generation: 2, plan: PLAN, settled: SETTLED, frozen: CONTENT },
    "late",
  ],
  [
    "a failed preview freezes nothing",
    run(frozen, { type: "previewAsked" }),
    { type: "previewFailed", generation: 3, error: "OFFLINE: x" },
    { phase: "open", plan: null, previewError: "OFFLINE: x" },
  ],
  ["a demo preview shows its plan and freezes nothing", open, { type: "demoPreviewed", plan: PLAN }, { phase: "open", plan: PLAN, previewError: "" }],
  [
    "an explicit choice opens a revision frozen on it",
    frozen,
    { type: "capabilityChosen", seenKey: frozen.road.seenKey, option: { id: "docx", version: "2", digest: "sha" }, frozen: { ...CONTENT, idemKey: "d26-k" } },
    { phase: "frozen", generation: 3, replaced: true, frozen: { generation: 3, idemKey: "d26-k", capability: { name: "docx", version: "2", digest: "sha" } } },
  ],
  [
    "a choice made before an edit is late",
    frozen,
    { type: "capabilityChosen", seenKey: startRoadState("t1", "live").road.seenKey, option: { id: "docx", version: "2" }, frozen: CONTENT },
    "late",
  ],
  ["a preparation of the current revision makes it submittable", frozen, { type: "prepared", generation: 2, contract: contract(2) }, { phase: "prepared", prepared: contract(2) }],
  ["a preparation of a revision left behind is late", stale, { type: "prepared", generation: 2, contract: contract(2) }, "late"],
  [
    "a preparation refused on the current revision says why",
    frozen,
    { type: "prepareFailed", generation: 2, error: "名称不一致" },
    { phase: "frozen", prepareError: "名称不一致" },
  ],
  [
    "a submission shows its card and drops another run's artifacts",
    carded,
    { type: "submitted", generation: 2, tenant: "t1", card: card("run-2", 2) },
    { phase: "prepared", card: card("run-2", 2), artifacts: [] },
  ],
  ["a submission after the revision moved on is late", stale, { type: "submitted", generation: 2, tenant: "t1", card: card("run-2", 2) }, "late"],
  ["a submission for another tenant's revision is late", prepared, { type: "submitted", generation: 2, tenant: "t2", card: card("run-2", 2) }, "late"],
  [
    "a failed submission keeps the frozen revision and its key",
    prepared,
    { type: "submitFailed", generation: 2, tenant: "t1", error: "RUNTIME: x" },
    { phase: "prepared", submitError: "RUNTIME: x", frozen: { idemKey: "d15-k" } },
  ],
  ["a cancel's answer changes its own card", carded, { type: "cancelled", runKey: "run-1", status: "cancelled" }, { card: { ...card("run-1", 2), status: "cancelled" } }],
  [
    "a recall raises the lookup and clears the artifacts",
    carded,
    { type: "recallAsked", runKey: "run-9" },
    { lookup: carded.lookup + 1, submitBusy: true, artifacts: [], recallInput: "run-9" },
  ],
  [
    "a recall's answer for another run makes a card of its own",
    run(carded, { type: "recallAsked", runKey: "run-9" }),
    { type: "recalled", lookup: carded.lookup + 1, runKey: "run-9", origin: "https://a", tenant: "t1", at: "t1", detail: { value: "done" }, list: { value: [ARTIFACT] } },
    { card: { runKey: "run-9", status: "done", goal: "run-9", at: "t1", generation: 2, idemKey: "d15-k" }, artifacts: [ARTIFACT] },
  ],
  [
    "a recall's failed reads say why",
    run(open, { type: "recallAsked", runKey: "run-9" }),
    { type: "recalled", lookup: 1, runKey: "run-9", origin: "https://a", tenant: "t1", at: "t1", detail: { error: "NOT_FOUND: run" }, list: { error: "NOT_FOUND: list" } },
    { card: null, submitError: "NOT_FOUND: run", artifactsError: "NOT_FOUND: list" },
  ],
  [
    "a recall's answer after a newer lookup is late",
    run(carded, { type: "recallAsked", runKey: "run-9" }, { type: "newTask" }),
    { type: "recalled", lookup: carded.lookup + 1, runKey: "run-9", origin: "https://a", tenant: "t1", at: "t1", detail: { value: "done" }, list: { value: [] } },
    "late",
  ],
  [
    "evidence shows its run's card and artifacts",
    carded,
    { type: "evidenceFound", card: card("run-7", -1), list: { value: [ARTIFACT] }, text: "已定位 run run-7" },
    { lookup: carded.lookup + 1, card: card("run-7", -1), artifacts: [ARTIFACT], locateText: "已定位 run run-7" },
  ],
  [
    "a new task drops card, revision, preparation and plan",
    carded,
    { type: "newTask" },
    { phase: "open", card: null, frozen: null, prepared: null, plan: null, artifacts: [], lookup: carded.lookup + 1 },
  ],
];

/** The fields a case names, read where they live: the road's own fields from the road. */
function view(state: RoadState, expected: Expect): Record<string, unknown> {
  const road = state.road as unknown as Record<string, unknown>;
  const fields = state as unknown as Record<string, unknown>;
  return Object.fromEntries(Object.keys(expected).map((k) => [k, k === "phase" ? phaseOf(state.road) : k in road ? road[k] : fields[k]]));
}

describe("the command road's machine", () => {
  it("starts each phase as the table expects", () => {
    expect([open, frozen, prepared, stale].map((s) => phaseOf(s.road))).toEqual(["open", "frozen", "prepared", "stale"]);
  });

  it.each(TRANSITIONS)("%s", (_case, from, event, expected) => {
    const after = roadReducer(from, event);
    if (expected === "late") {
      expect(isLate(from, event)).toBe(true);
      expect(after).toBe(from);
      return;
    }
    expect(isLate(from, event)).toBe(false);
    expect(view(after, expected)).toMatchObject(expected);
  });

  it("leaves the state as it was when the same tenant and keys are seen again", () => {
    expect(roadReducer(prepared, { type: "seen", tenant: "t1", dataMode: "live" })).toBe(prepared);
    expect(roadReducer(carded, { type: "cancelled", runKey: "run-other", status: "cancelled" })).toBe(carded);
  });

  it("a busy step clears its flag whatever its reply was", () => {
    const steps: [RoadEvent, RoadEvent, keyof RoadState][] = [
      [{ type: "previewAsked" }, { type: "previewDone" }, "previewBusy"],
      [{ type: "prepareAsked" }, { type: "prepareDone" }, "prepareBusy"],
      [{ type: "runStepAsked" }, { type: "runStepDone" }, "submitBusy"],
    ];
    for (const [asked, done, flag] of steps) {
      const busy = run(frozen, asked);
      expect([busy[flag], run(busy, { type: "edited", patch: { goal: "别的" } }, done)[flag]]).toEqual([true, false]);
    }
  });
});
