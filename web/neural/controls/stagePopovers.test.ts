// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { PopoverRail, type PopoverKind } from "./stagePopovers";

/** A rail `width` px wide with 12 px gaps, and a way to open popovers of a least width on it. */
function railOf(width: number) {
  const rail = new PopoverRail();
  const element = document.createElement("div");
  element.style.columnGap = "12px";
  Object.defineProperty(element, "clientWidth", { value: width });
  rail.element = element;
  const closed: string[] = [];
  const open = (name: string, least: number, kind: PopoverKind = "popover") => {
    const root = document.createElement("div");
    root.style.minWidth = `${least}px`;
    rail.opened({ kind, element: { current: root }, close: () => closed.push(name) });
  };
  return { rail, open, closed };
}

describe("the stage's popover rail", () => {
  it.each([
    // rail width, popovers opened in order (name, least width), which close
    {
      width: 1260,
      opened: [
        ["drawer", 280],
        ["legend", 300],
        ["plan", 360],
      ],
      closed: [],
    },
    {
      width: 972,
      opened: [
        ["drawer", 280],
        ["legend", 300],
        ["plan", 360],
      ],
      closed: [],
    },
    {
      width: 688,
      opened: [
        ["drawer", 280],
        ["legend", 300],
        ["plan", 360],
      ],
      closed: ["drawer"],
    },
    {
      width: 509,
      opened: [
        ["drawer", 280],
        ["legend", 300],
        ["plan", 360],
      ],
      closed: ["drawer", "legend"],
    },
    { width: 300, opened: [["plan", 360]], closed: [] },
  ] as const)("at $width px opening $opened closes $closed", ({ width, opened, closed: expected }) => {
    const { open, closed } = railOf(width);
    for (const [name, least] of opened) open(name, least);
    expect(closed).toEqual(expected);
  });

  it("Escape closes the popover opened last, one at a time, and never the drawer", () => {
    const { rail, open, closed } = railOf(1260);
    open("drawer", 280, "panel");
    open("legend", 300);
    open("plan", 360);
    expect([rail.escape(), rail.escape(), rail.escape()]).toEqual([true, true, false]);
    expect(closed).toEqual(["plan", "legend"]);
  });
});
