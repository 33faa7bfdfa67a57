import { describe, expect, it } from "vitest";
import { controlsOf, isNeuralSignal, isNeuralSnapshot } from "./schema";
import { minimalSignal, signal } from "./test-support/fixtures";

describe("isNeuralSnapshot", () => {
  it.each([
    [{ schemaVersion: "orvik.neural-view.v1" }, true],
    [{ schemaVersion: "orvik.neural-view.v2.b" }, false],
    [{}, false],
    [[{ schemaVersion: "orvik.neural-view.v1" }], false],
    [null, false],
    ["orvik.neural-view.v1", false],
  ])("%j → %s", (value, expected) => {
    expect(isNeuralSnapshot(value)).toBe(expected);
  });
});

describe("isNeuralSignal", () => {
  const minimal = minimalSignal();
  it.each([
    ["a full signal", signal(), true],
    ["the guarded fields alone", minimal, true],
    ["a numeric seq", { ...minimal, seq: 41 }, true],
    ["another schema", { ...minimal, schema_version: "orvik.neural-signal.v2" }, false],
    ["an empty event id", { ...minimal, event_id: "" }, false],
    ["an empty kind", { ...minimal, kind: "" }, false],
    ["a missing run key", { ...minimal, run_key: undefined }, false],
    ["a numeric run key", { ...minimal, run_key: 7 }, false],
    ["an empty tenant", { ...minimal, tenant_id: "" }, false],
    ["an unparseable time", { ...minimal, ts: "yesterday-ish" }, false],
    ["a numeric time", { ...minimal, ts: 1767225600000 }, false],
    ["a text seq", { ...minimal, seq: "41" }, false],
    ["an infinite seq", { ...minimal, seq: Infinity }, false],
    ["a list", [minimal], false],
  ])("%s → %s", (_name, value, expected) => {
    expect(isNeuralSignal(value)).toBe(expected);
  });
});

describe("controlsOf", () => {
  it.each([
    ["absent", undefined, { allowed: [], targets: [], disabledReason: null }],
    ["a list", ["cancel"], { allowed: [], targets: [], disabledReason: null }],
    [
      "well formed",
      { allowed: ["pause"], targets: [{ id: "task:r", version: "4" }], disabledReason: "只读" },
      { allowed: ["pause"], targets: [{ id: "task:r", version: "4" }], disabledReason: "只读" },
    ],
    [
      "with unknown commands and broken targets",
      { allowed: ["pause", "launch", 3], targets: [null, "x", { version: "1" }, { id: "task:r", version: 2 }], disabledReason: 5 },
      { allowed: ["pause"], targets: [{ id: "task:r", version: 2 }], disabledReason: null },
    ],
  ])("%s", (_name, value, expected) => {
    expect(controlsOf(value)).toEqual(expected);
  });
});
