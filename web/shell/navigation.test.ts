// @vitest-environment jsdom
// What each hand-off leaves for the tab it goes to, one after another, and the
// shell's navigation over them.
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { handOver, NO_HANDOFFS, useNavigation, type HandoffOf, type Handoffs, type HandoffTab } from "./navigation";

const EVIDENCE = { evidenceId: "ev-7", runKey: "run-1" };

// [case, hand-offs in order, the command, local-agent and task-board hand-offs after them]
const CASES: [string, [HandoffTab, HandoffOf[HandoffTab]][], Handoffs][] = [
  ["a goal for the command road", [["command", { goal: "调研竞品" }]], { ...NO_HANDOFFS, command: { goal: "调研竞品", evidence: null } }],
  [
    "evidence keeps the last goal",
    [
      ["command", { goal: "调研竞品" }],
      ["command", { evidence: EVIDENCE }],
    ],
    { ...NO_HANDOFFS, command: { goal: "调研竞品", evidence: EVIDENCE } },
  ],
  [
    "a hand-off without evidence clears the last one",
    [
      ["command", { evidence: EVIDENCE }],
      ["command", {}],
    ],
    NO_HANDOFFS,
  ],
  [
    "an empty goal keeps the local agent's last one",
    [
      ["localorvik", { goal: "整理" }],
      ["localorvik", { goal: "" }],
    ],
    { ...NO_HANDOFFS, localorvik: { goal: "整理" } },
  ],
  [
    "a project for the task board, then another",
    [
      ["cao", { projectId: "p-1" }],
      ["cao", { projectId: "p-2" }],
      ["cao", {}],
    ],
    { ...NO_HANDOFFS, cao: { projectId: "p-2" } },
  ],
  [
    "each tab keeps its own",
    [
      ["cao", { projectId: "p-1" }],
      ["localorvik", { goal: "整理" }],
    ],
    { ...NO_HANDOFFS, localorvik: { goal: "整理" }, cao: { projectId: "p-1" } },
  ],
];

describe("tab hand-offs", () => {
  it.each(CASES)("%s", (_case, given, expected) => {
    expect(given.reduce((h, [tab, handoff]) => handOver(h, tab, handoff), NO_HANDOFFS)).toEqual(expected);
  });
});

describe("navigation", () => {
  it("shows the tab a hand-off goes to, keeps every hand-off across plain switches, and a fixed task-board project wins", () => {
    const { result } = renderHook(() => useNavigation("interview", "p-fixed"));
    expect(result.current.active).toBe("interview");
    act(() => result.current.navigate("localorvik", { goal: "整理" }));
    expect(result.current.active).toBe("localorvik");
    act(() => result.current.navigate("cao", { projectId: "p-1" }));
    act(() => result.current.navigate("neural"));
    expect(result.current.active).toBe("neural");
    expect(result.current.handoffs).toEqual({ ...NO_HANDOFFS, localorvik: { goal: "整理" }, cao: { projectId: "p-fixed" } });
  });

  it("starts on the neural tab with nothing handed over", () => {
    const { result } = renderHook(() => useNavigation());
    expect({ active: result.current.active, handoffs: result.current.handoffs }).toEqual({ active: "neural", handoffs: NO_HANDOFFS });
  });
});
