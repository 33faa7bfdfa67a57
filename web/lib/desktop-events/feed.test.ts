import { describe, expect, it } from "vitest";
import { DESKTOP_EVENTS_FIXTURE } from "../../bridge/desktopEventsFixture";
import { loadDesktopEvents, parseDesktopEvents, pendingApprovals, verdictsByPlan, type DesktopEvent } from "./feed";
import { describeRunMode, describeVerdict } from "./kinds";

/** One feed line as the executor writes it. */
const line = (kind: string, plan = "P1", payload: unknown = {}, id = `evt-${kind}-${plan}`) =>
  JSON.stringify({ event_id: id, kind, plan_id: plan, action_id: "", severity: "info", payload, ts: `ts-${id}`, source: "lab" });
const feed = (...lines: string[]) => parseDesktopEvents(lines.join("\r\n"));

describe("the built-in fixture", () => {
  const events = parseDesktopEvents(DESKTOP_EVENTS_FIXTURE);

  it("yields its fifteen events, one settled approval, one verified plan, chrome supported, a sandbox start", () => {
    expect(events.map((e) => e.kind)).toEqual([
      "task_started",
      "capability_discovered",
      "plan_created",
      "plan_previewed",
      "approval_requested",
      "approval_granted",
      "action_started",
      "action_finished",
      "action_started",
      "risk_blocked",
      "action_finished",
      "dry_run_completed",
      "verification_passed",
      "evidence_archived",
      "task_finished",
    ]);
    expect(pendingApprovals(events)).toEqual([]);
    expect([...verdictsByPlan(events)]).toEqual([["C-R1-S1", { verdict: "verified", done: true }]]);
    const found = events.filter((e) => e.kind === "capability_discovered").map((e) => e.payload);
    expect(found).toEqual([{ software: "chrome", status: "supported" }]);
    expect(describeRunMode(events[0].payload.mode)).toEqual({ label: "沙箱", tone: "cyan" });
  });
});

describe("parseDesktopEvents", () => {
  it.each([
    ["CR LF line ends and blank lines", `${line("task_started")}\r\n\r\n  \n${line("task_finished")}\r\n`, ["task_started", "task_finished"]],
    ["a line that is not JSON", `${line("task_started")}\n{"event_id": "x", "kind": \n${line("task_finished")}`, ["task_started", "task_finished"]],
    ["an unknown kind", line("task_exploded"), []],
    ["a kind that is an inherited name", line("constructor"), []],
    ["no event id", JSON.stringify({ kind: "task_started" }), []],
    ["an empty event id", JSON.stringify({ event_id: "", kind: "task_started" }), []],
    ["an event id that is no text", JSON.stringify({ event_id: 7, kind: "task_started" }), []],
    ["an empty kind", JSON.stringify({ event_id: "e", kind: "" }), []],
    ["a line holding a list", JSON.stringify([{ event_id: "e", kind: "task_started" }]), []],
    ["a line holding null", "null", []],
  ])("%s", (_what, text, kinds) => {
    expect(parseDesktopEvents(text).map((e) => e.kind)).toEqual(kinds);
  });

  it("reads texts as texts and a payload as an object, whatever a line holds", () => {
    const [e] = parseDesktopEvents(JSON.stringify({ event_id: "e1", kind: "plan_created", plan_id: 4, payload: [1, 2], ts: null }));
    expect(e).toEqual({ event_id: "e1", kind: "plan_created", plan_id: "", action_id: "", severity: "", payload: {}, ts: "", source: "" });
  });
});

describe("pendingApprovals", () => {
  it.each<[string, DesktopEvent[], ReturnType<typeof pendingApprovals>]>([
    ["an open request", feed(line("approval_requested", "P1", { reason: "risk_high" })), [{ planId: "P1", reason: "risk_high", requestedAt: "ts-evt-approval_requested-P1" }]],
    ["a granted plan, even when the grant comes first", feed(line("approval_granted"), line("approval_requested")), []],
    ["a denied plan", feed(line("approval_requested"), line("approval_denied")), []],
    [
      "a second request of a pending plan",
      feed(line("approval_requested", "P1", { reason: "first" }, "a"), line("approval_requested", "P1", { reason: "second" }, "b")),
      [{ planId: "P1", reason: "first", requestedAt: "ts-a" }],
    ],
    ["a request without a reason", feed(line("approval_requested", "P2")), [{ planId: "P2", reason: "待批原因未提供", requestedAt: "ts-evt-approval_requested-P2" }]],
    ["a reason that is a number", feed(line("approval_requested", "P3", { reason: 3 })), [{ planId: "P3", reason: "3", requestedAt: "ts-evt-approval_requested-P3" }]],
    [
      "one plan settled, another open",
      feed(line("approval_requested", "P1"), line("approval_granted", "P1"), line("approval_requested", "P2", { reason: "r" })),
      [{ planId: "P2", reason: "r", requestedAt: "ts-evt-approval_requested-P2" }],
    ],
  ])("%s", (_what, events, expected) => {
    expect(pendingApprovals(events)).toEqual(expected);
  });
});

describe("verdictsByPlan", () => {
  it.each<[string, string[], [string, { verdict: string; done: boolean }][]]>([
    [
      "an unknown after a pass leaves the plan verified",
      [line("verification_passed", "P", {}, "1"), line("verification_unknown", "P", {}, "2")],
      [["P", { verdict: "verified", done: true }]],
    ],
    [
      "a failure after a pass turns it rejected",
      [line("verification_passed", "P", {}, "1"), line("verification_failed", "P", {}, "2")],
      [["P", { verdict: "rejected", done: false }]],
    ],
    [
      "a pass after an unknown turns it verified",
      [line("verification_unknown", "P", {}, "1"), line("verification_passed", "P", {}, "2")],
      [["P", { verdict: "verified", done: true }]],
    ],
    ["an unknown alone", [line("verification_unknown")], [["P1", { verdict: "unknown", done: false }]]],
    [
      "plans in the order they first got a verdict",
      [line("verification_unknown", "B", {}, "1"), line("verification_failed", "A", {}, "2"), line("verification_passed", "B", {}, "3")],
      [
        ["B", { verdict: "verified", done: true }],
        ["A", { verdict: "rejected", done: false }],
      ],
    ],
    ["no verification at all", [line("task_started"), line("task_finished")], []],
  ])("%s", (_what, lines, expected) => {
    expect([...verdictsByPlan(feed(...lines))]).toEqual(expected);
  });
});

describe("labels", () => {
  it.each([
    ["real", "真实执行", "red"],
    ["sandbox", "沙箱", "cyan"],
    ["dry_run", "演练（dry-run）", "cyan"],
    [undefined, "演练（dry-run）", "cyan"],
  ])("run mode %s", (mode, label, tone) => {
    expect(describeRunMode(mode)).toEqual({ label, tone });
  });

  it.each([
    ["verified", "已完成", "green"],
    ["rejected", "未达成", "red"],
    ["unknown", "待核实", "orange"],
    ["pending", "证据不足", "gray"],
    [null, "证据不足", "gray"],
  ])("verdict %s", (verdict, label, tone) => {
    expect(describeVerdict(verdict)).toEqual({ label, tone });
  });
});

describe("loadDesktopEvents", () => {
  const answering = (answer: () => unknown) => ({ desktop_events_stream: async () => answer() as never });

  it.each<[string, () => unknown, number, string]>([
    ["the wrapped fixture", () => [{ jsonl: DESKTOP_EVENTS_FIXTURE }], 15, ""],
    ["a plain list of event objects, not wrapped", () => JSON.parse(`[${line("task_started")}]`), 0, ""],
    ["a wrapper whose jsonl is no text", () => [{ jsonl: 5 }], 0, ""],
    ["nothing", () => undefined, 0, ""],
    [
      "the native refusal of another source",
      () => {
        throw "ARGS_INVALID: D1 仅支持 fixture 源";
      },
      0,
      "ARGS_INVALID: D1 仅支持 fixture 源",
    ],
    [
      "an error object",
      () => {
        throw new Error("第一阶段仅 fixture 源");
      },
      0,
      "第一阶段仅 fixture 源",
    ],
  ])("%s", async (_what, answer, count, error) => {
    const loaded = await loadDesktopEvents(answering(answer));
    expect(loaded.events.length).toBe(count);
    expect(loaded.error).toBe(error);
  });

  it("asks for the fixture source", async () => {
    const seen: unknown[] = [];
    await loadDesktopEvents({ desktop_events_stream: async (...args: unknown[]) => (seen.push(...args), []) });
    expect(seen).toEqual([{ source: "fixture" }]);
  });
});
