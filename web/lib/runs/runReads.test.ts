import { describe, expect, it } from "vitest";
import { cancelStatus, detailStatus, targetVersion } from "./runReads";

describe("targetVersion", () => {
  const snapshot = (version: unknown, id = "task:r1") => ({
    controls: {
      targets: [
        { id: "task:other", version: "9" },
        { id, version },
      ],
    },
  });
  it.each<[string, unknown, string | undefined]>([
    ["a text version", snapshot("v3"), "v3"],
    ["a number version, sent as text", snapshot(7), "7"],
    ["a blank version", snapshot("  "), undefined],
    ["no version", snapshot(undefined), undefined],
    ["another run's target only", snapshot("1", "task:r10"), undefined],
    ["no controls", { nodes: [] }, undefined],
    ["no snapshot", null, undefined],
  ])("%s", (_what, snap, expected) => {
    expect(targetVersion(snap, "r1")).toBe(expected);
  });
});

describe("card status texts", () => {
  it.each<[unknown, string]>([
    [{ status: "accepted", reason: "user" }, "cancel_requested→accepted user"],
    [{ status: "accepted" }, "cancel_requested→accepted"],
    [{}, "cancel_requested→?"],
    [null, "cancel_requested→?"],
  ])("cancel %j", (reply, text) => {
    expect(cancelStatus(reply as never)).toBe(text);
  });
  it.each<[unknown, string]>([
    [{ status: "running", verdict: { verdict: "verified" } }, "running·GoalVerifier:verified"],
    [{ status: "running", verdict: null }, "running"],
    [{ status: "done", verdict: {} }, "done"],
  ])("detail %j", (detail, text) => {
    expect(detailStatus(detail as never)).toBe(text);
  });
});
