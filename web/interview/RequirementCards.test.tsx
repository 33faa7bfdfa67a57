// @vitest-environment jsdom
// The cards panel's progress against the readiness the service gave and the
// cards the person sees: it counts the required cards that are ready, and
// says so, and the list shows which those are.
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Card, Readiness } from "../lib/interview/types";
import { RequirementCardsPanel, type RequirementCardsPanelProps } from "./RequirementCards";

afterEach(cleanup);

const ORDER = ["goal", "actors", "scenario", "current", "scope", "io", "constraints", "nongoals", "acceptance", "risks"];
const filled = (n: number, status = "quoted"): Card[] => ORDER.slice(0, n).map((slot, i) => ({ slot, statement: `第 ${i + 1} 张`, status, revision: 1 }));
const REQUIRED = ["goal", "actors", "scenario", "scope", "constraints", "acceptance"];

function shown(cards: Card[], readiness: Readiness | null, more: Partial<RequirementCardsPanelProps> = {}) {
  render(
    <RequirementCardsPanel
      cards={cards}
      readiness={readiness}
      plan={null}
      hasSession
      finished={false}
      busyPlan={false}
      busyExport={false}
      onSave={() => undefined}
      onGeneratePlan={() => undefined}
      onExportPlan={() => undefined}
      onStartNew={() => undefined}
      assistant={{ name: "Velka", pronoun: "她" }}
      {...more}
    />,
  );
  const list = [...document.querySelectorAll(".iv-card")];
  const marked = (selector: string) => list.filter((c) => c.querySelector(selector)).map((c) => (c as HTMLElement).dataset.slot);
  return {
    counter: screen.getByTestId("iv-progress").textContent?.replace(/[✓·]/g, ""),
    filled: list.filter((c) => !c.classList.contains("iv-card-empty")).length,
    planButton: [screen.getByTestId("iv-gen-plan").textContent, (screen.getByTestId("iv-gen-plan") as HTMLButtonElement).disabled],
    reason: document.querySelector(".iv-reason")?.textContent ?? null,
    required: marked(".iv-required"),
    ready: marked(".iv-required.ok"),
  };
}

describe("the progress says what it counts", () => {
  it.each<[string, Card[], Readiness | null, string, number, string[]]>([
    ["before any answer", [], null, "必填0/6", 0, []],
    [
      "six cards filled, four of them required",
      filled(6),
      { missing: ["constraints", "acceptance"], conflicts: [], required: REQUIRED },
      "必填4/6",
      6,
      ["goal", "actors", "scenario", "scope"],
    ],
    ["all ten filled", filled(10), { missing: [], conflicts: [], required: REQUIRED }, "必填6/6", 10, REQUIRED],
    [
      "a required card put off is shown but not counted",
      [...filled(1, "deferred"), ...filled(2).slice(1)],
      { missing: ["goal", "scenario", "scope", "constraints", "acceptance"], conflicts: [], required: REQUIRED },
      "必填1/6",
      2,
      ["actors"],
    ],
    ["a readiness with its own required slots", filled(3), { missing: ["scope", "acceptance"], conflicts: [], required: ["goal", "scope", "acceptance"] }, "必填1/3", 3, ["goal"]],
  ])("%s", (_case, cards, readiness, counter, filledCount, ready) => {
    const seen = shown(cards, readiness);
    expect(seen.counter).toBe(counter);
    expect(seen.filled).toBe(filledCount);
    expect(seen.ready).toEqual(ready);
    // the counter's two figures are the list's ready and required marks
    expect(seen.counter).toBe(`必填${seen.ready.length}/${seen.required.length}`);
    expect(seen.required).toEqual(readiness?.required ?? REQUIRED);
  });
});

describe("the plan's button says whether asking would make anything new", () => {
  const ALL = { missing: [], conflicts: [], required: REQUIRED };
  const PLAN = { title: "方案", version: 1 };
  it.each<[string, Partial<RequirementCardsPanelProps>, [string, boolean]]>([
    ["no plan yet", {}, ["生成方案", false]],
    ["a plan made of the cards as they are", { plan: PLAN, planFresh: true }, ["方案已生成", true]],
    ["a plan the cards have moved on from", { plan: PLAN, planFresh: false }, ["生成方案", false]],
    ["a finished interview's plan", { plan: PLAN, planFresh: false, finished: true }, ["方案已生成", true]],
    ["while it is made", { busyPlan: true }, ["正在整理方案…", true]],
  ])("%s", (_case, more, button) => {
    expect(shown(filled(10), ALL, more).planButton).toEqual(button);
  });

  it("says nothing of progress while the interview is read back", () => {
    const seen = shown([], null, { readingBack: true });
    expect([seen.counter, seen.reason, seen.planButton]).toEqual(["正在取回…", "正在取回…", ["生成方案", true]]);
    // nor that nothing was said yet
    expect([...document.querySelectorAll(".iv-card-text")].map((t) => t.textContent)).toEqual(Array(10).fill(""));
  });
});
