// @vitest-environment jsdom
// The cards panel's progress against the readiness the service gave and the
// cards the person sees: it counts the required cards that are ready, and
// says so, and the list shows which those are.
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { Card, Readiness } from "../lib/interview/types";
import { RequirementCardsPanel } from "./RequirementCards";

afterEach(cleanup);

const ORDER = ["goal", "actors", "scenario", "current", "scope", "io", "constraints", "nongoals", "acceptance", "risks"];
const filled = (n: number, status = "quoted"): Card[] => ORDER.slice(0, n).map((slot, i) => ({ slot, statement: `第 ${i + 1} 张`, status, revision: 1 }));
const REQUIRED = ["goal", "actors", "scenario", "scope", "constraints", "acceptance"];

function shown(cards: Card[], readiness: Readiness | null) {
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
    />,
  );
  const list = [...document.querySelectorAll(".iv-card")];
  const marked = (selector: string) => list.filter((c) => c.querySelector(selector)).map((c) => (c as HTMLElement).dataset.slot);
  return {
    counter: screen.getByTestId("iv-progress").textContent?.replace(/[✓·]/g, ""),
    filled: list.filter((c) => !c.classList.contains("iv-card-empty")).length,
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
