import { describe, expect, it } from "vitest";
import { aggregatePulses } from "./aggregate";
import { deepFreeze } from "../test-support/deepFreeze";

const at = (ms: number) => new Date(Date.UTC(2026, 0, 1) + ms).toISOString();
const pulse = (eventId: string, ms: number, extra: Record<string, unknown> = {}) => ({
  eventId,
  edgeId: "e1",
  correlationId: "run-1",
  occurredAt: at(ms),
  kind: "execute",
  ...extra,
});

describe("aggregatePulses", () => {
  it.each([
    ["0, 100, 200 ms form one group", [0, 100, 200], [3]],
    ["0, 100, 250 ms form two groups", [0, 100, 250], [2, 1]],
    ["exactly 120 ms apart stays grouped", [0, 120], [2]],
    ["121 ms apart splits", [0, 121], [1, 1]],
    ["a long steady chain stays one group", [0, 110, 220, 330, 440, 550], [6]],
  ])("%s", (_name, times, counts) => {
    const groups = aggregatePulses(deepFreeze(times.map((t, i) => pulse(`p${i}`, t))));
    expect(groups.map((g) => g.aggregateCount)).toEqual(counts);
    expect(groups.flatMap((g) => g.eventIds)).toEqual(times.map((_, i) => `p${i}`));
  });

  it("keeps edge, kind and run apart and lists groups in opening order", () => {
    const groups = aggregatePulses(
      deepFreeze([
        pulse("a1", 0),
        pulse("b1", 10, { edgeId: "e2" }),
        pulse("c1", 20, { kind: "verify" }),
        pulse("d1", 30, { envelope: { run_key: "run-2" } }),
        pulse("a2", 40),
        pulse("e1", 50, { correlationId: "" }),
      ]),
    );
    expect(groups.map((g) => [g.edgeId, g.kind, g.runKey, g.eventIds])).toEqual([
      ["e1", "execute", "run-1", ["a1", "a2"]],
      ["e2", "execute", "run-1", ["b1"]],
      ["e1", "verify", "run-1", ["c1"]],
      ["e1", "execute", "run-2", ["d1"]],
      ["e1", "execute", null, ["e1"]],
    ]);
    expect(groups[0].lastOccurredAt).toBe(at(40));
  });

  it("prefers the envelope's run key and honours a custom window", () => {
    const groups = aggregatePulses([pulse("a", 0, { envelope: { run_key: "run-1" }, correlationId: "trace" }), pulse("b", 400)], 500);
    expect(groups).toHaveLength(1);
    expect(groups[0].runKey).toBe("run-1");
  });
});
