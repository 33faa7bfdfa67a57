import { describe, expect, it, vi } from "vitest";
import { AuditStore } from "./auditStore";
import { redactAuditEntry, redactAuditValue } from "./redact";

const AT = "2026-10-26T01:20:49.000Z";

describe("redactAuditValue", () => {
  it.each([
    ["Bearer abc.def", "***"],
    ["  Bearer   abc.def  ", "***"],
    ["bearer x", "***"],
    ["Bearer two words", "Bearer two words"],
    ["sk-abcdEFGH1234", "***"],
    ["SK-abcdefgh", "***"],
    ["sk-short", "sk-short"],
    ["see sk-abcdefgh1234", "see sk-abcdefgh1234"],
    ["  kept as is  ", "  kept as is  "],
    ["x".repeat(300), "x".repeat(300)],
    ["x".repeat(301), "x".repeat(300) + "…(截断)"],
    ["Bearer " + "y".repeat(400) + " z", "Bearer " + "y".repeat(293) + "…(截断)"],
  ])("%j → %j", (input, expected) => {
    expect(redactAuditValue(input)).toBe(expected);
  });

  it("masks sensitive keys whatever their value, anywhere and in any case", () => {
    expect(
      redactAuditValue({
        sessionId: "s-1",
        API_KEY: { nested: "value" },
        keyboardLayout: "dvorak",
        userPhone: 13800000000,
        Authorization: "Bearer t",
        note: "ok",
        count: 3,
        flag: false,
        none: null,
      }),
    ).toEqual({
      sessionId: "***",
      API_KEY: "***",
      keyboardLayout: "***",
      userPhone: "***",
      Authorization: "***",
      note: "ok",
      count: 3,
      flag: false,
      none: null,
    });
  });

  it("keeps the first 20 list elements and cuts nesting below the fourth level", () => {
    expect(redactAuditValue({ list: Array.from({ length: 25 }, (_, i) => i) })).toEqual({ list: Array.from({ length: 20 }, (_, i) => i) });
    // meta is depth 0, so the value under the fifth key is depth 5
    const deep = { l1: { l2: { l3: { l4: { l5: { l6: "x" } } } } } };
    expect(redactAuditValue(deep)).toEqual({ l1: { l2: { l3: { l4: { l5: "(深嵌套截断)" } } } } });
    expect(redactAuditValue(10n)).toBe("10");
  });
});

describe("redactAuditEntry", () => {
  it("redacts summary and meta only, and drops an empty meta", () => {
    const entry = { at: "Bearer x", kind: "sk-abcdefghij", summary: "Bearer secret", meta: { token: "t", goalLen: 4 } };
    expect(redactAuditEntry(entry)).toEqual({ at: "Bearer x", kind: "sk-abcdefghij", summary: "***", meta: { token: "***", goalLen: 4 } });
    expect(redactAuditEntry({ at: AT, kind: "intent", summary: "s", meta: undefined })).not.toHaveProperty("meta");
    expect(entry.summary).toBe("Bearer secret");
  });
});

describe("AuditStore", () => {
  it("keeps the latest entries up to its capacity and counts every append", () => {
    const store = new AuditStore();
    for (let i = 1; i <= 501; i++) store.append({ at: AT, kind: "intent", summary: `#${i}` });
    expect(store.version).toBe(501);
    expect(store.all()).toHaveLength(500);
    expect(store.all()[0].summary).toBe("#2");
    expect(store.tail(2).map((e) => e.summary)).toEqual(["#500", "#501"]);
    const small = new AuditStore(2);
    ["a", "b", "c"].forEach((summary) => small.append({ at: AT, kind: "error", summary }));
    expect(small.all().map((e) => e.summary)).toEqual(["b", "c"]);
  });

  it("hands out copies and stores redacted entries", () => {
    const store = new AuditStore();
    store.append({ at: AT, kind: "authz", summary: "Bearer abc", meta: { password: "p" } });
    store.all().pop();
    expect(store.all()).toEqual([{ at: AT, kind: "authz", summary: "***", meta: { password: "***" } }]);
  });

  it("notifies listeners in order, survives a throwing one and honours unsubscribe", () => {
    const store = new AuditStore();
    const heard: string[] = [];
    const quiet = vi.spyOn(console, "error").mockImplementation(() => undefined);
    store.subscribe(() => heard.push(`first:${store.tail(1)[0].summary}`));
    store.subscribe(() => {
      throw new Error("listener broke");
    });
    const stop = store.subscribe(() => heard.push("third"));
    store.append({ at: AT, kind: "intent", summary: "one" });
    stop();
    store.append({ at: AT, kind: "intent", summary: "two" });
    expect(heard).toEqual(["first:one", "third", "first:two"]);
    expect(quiet).toHaveBeenCalledTimes(2);
    quiet.mockRestore();
  });
});
