import { describe, expect, it } from "vitest";
import { checkRunKey, RUN_KEY_REFUSED } from "./runs";

describe("checkRunKey", () => {
  it.each(["a/b", "run?x=1", "run#frag", ".", "..", "....", "/"])("refuses %j", (key) => {
    expect(checkRunKey(key)).toBe(RUN_KEY_REFUSED);
  });
  it.each(["agentloop:goal-42", "run.v2", "..x", "a b", "运行-1"])("passes %j", (key) => {
    expect(checkRunKey(key)).toBeUndefined();
  });
});
