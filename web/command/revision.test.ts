import { describe, expect, it } from "vitest";
import { canSubmit, contextKey, isStale, newIdemKey, nextRevision, observe, revisionKey, startRoad, type Road } from "./revision";

const key = (goal: string, tenant = "t", mode = "live") => revisionKey(goal, "", "", tenant, mode);
const frozenAt = (road: Road): Road => ({
  ...road,
  frozen: { generation: road.generation, idemKey: "k", goal: "g", inputs: "", tenant: "t", origin: "https://a", capability: null },
});
const preparedAt = (road: Road): Road => ({
  ...road,
  prepared: {
    preparedId: "p",
    capability: "c",
    version: "1",
    digestFull: "",
    digestVerified: false,
    inputsSummary: "{}",
    acceptanceSummary: "",
    taskLabel: "",
    generation: road.generation,
    tenant: "t",
  },
});
const card = { runKey: "r", status: "", goal: "g", at: "", tenant: "t", origin: "https://a", generation: 1, idemKey: "k" };

describe("the revision machine", () => {
  it("opens a new revision on a key change only, voiding the frozen revision and dropping the preparation", () => {
    const start = startRoad(key("goal"), contextKey("t", "live"));
    const ready = preparedAt(frozenAt(nextRevision(start)));
    expect(canSubmit(ready)).toBe(true);
    expect(observe(ready, key("goal"), contextKey("t", "live"))).toBe(ready);
    const edited = observe(ready, key("goal!"), contextKey("t", "live"));
    expect(edited).toMatchObject({ generation: 2, prepared: null });
    expect(isStale(edited)).toBe(true);
    expect(canSubmit(edited)).toBe(false);
  });

  it("trims the fields and treats blanks around them as the same revision", () => {
    expect(revisionKey(" goal ", "{} ", "  g1", "t", "live")).toBe(revisionKey("goal", "{}", "g1", "t", "live"));
    expect(revisionKey("goal", "", "", "t", "live")).not.toBe(revisionKey("goal", "", "", "t", "mock"));
  });

  it("clears the card and the frozen revision on another tenant or mode", () => {
    const road = { ...preparedAt(frozenAt(nextRevision(startRoad(key("g"), contextKey("t", "live"))))), card };
    const moved = observe(road, key("g", "u"), contextKey("u", "live"));
    expect(moved).toMatchObject({ card: null, frozen: null, prepared: null, generation: 2, seenContext: "u|live" });
  });

  it("keeps a preparation of another revision out of a submission", () => {
    const road = frozenAt(nextRevision(startRoad("k", "c")));
    expect(canSubmit({ ...road, prepared: { ...preparedAt(road).prepared!, generation: road.generation - 1 } })).toBe(false);
    expect(canSubmit(preparedAt(road))).toBe(true);
  });
});

describe("newIdemKey", () => {
  it("carries the step's prefix, the time and 128 random bits", () => {
    const a = newIdemKey("d15-", 1_700_000_000_000);
    const b = newIdemKey("d15-", 1_700_000_000_000);
    expect(a).toMatch(/^d15-loyw3v28-[0-9a-f]{32}$/);
    expect(a).not.toBe(b);
    expect(newIdemKey("d26-")).toMatch(/^d26-[0-9a-z]+-[0-9a-f]{32}$/);
  });

  it("uses the given random source and refuses to make a key without one", () => {
    const zeros = { getRandomValues: <T extends ArrayBufferView | null>(a: T) => a };
    expect(newIdemKey("d15-", 35, zeros as Crypto)).toBe(`d15-z-${"0".repeat(32)}`);
    expect(() => newIdemKey("d15-", 0, {} as Crypto)).toThrow("无 Web Crypto 随机源");
  });
});
