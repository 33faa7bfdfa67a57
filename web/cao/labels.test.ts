// The board's small readings of its replies: which project is shown and the
// tail of a decision-trail line.
import { describe, expect, it } from "vitest";
import { evidenceDetail, shownProject } from "./labels";

describe("which project is shown", () => {
  const A = { id: "cao_aaaaaaaaaa", title: "A", status: "done" };
  const B = { id: "cao_bbbbbbbbbb", title: "B", status: "paused" };
  it.each([
    { name: "no focus: the first live one", list: [A, B], chosen: "", focus: "", shown: B.id },
    { name: "the focus", list: [A, B], chosen: "", focus: A.id, shown: A.id },
    { name: "the chosen over the focus", list: [A, B], chosen: B.id, focus: A.id, shown: B.id },
    { name: "a focus that is gone", list: [A], chosen: "", focus: "cao_gone000000", shown: A.id },
    { name: "an empty list", list: [], chosen: "", focus: "", shown: undefined },
  ])("$name", ({ list, chosen, focus, shown }) => {
    expect(shownProject(list, chosen, focus)?.id).toBe(shown);
  });
});

describe("the trail's detail text", () => {
  it.each([
    { detail: { files: ["a.md", "b.md"], reason: "r" }, text: " · a.md、b.md" },
    { detail: { reason: "x".repeat(50) }, text: ` · ${"x".repeat(40)}` },
    { detail: { blocked_seqs: [3, 5] }, text: " · 冻结 #3#5" },
    { detail: { goals: ["一个很长很长很长很长很长很长很长很长很长很长的目标文字"] }, text: " · 一个很长很长很长很长很长很长很长很长很长很长的目" },
    { detail: { files: [], reason: "", blocked_seqs: [] }, text: "" },
    { detail: undefined, text: "" },
  ])("$text", ({ detail: d, text: t }) => {
    expect(evidenceDetail({ detail: d })).toBe(t);
  });
});
