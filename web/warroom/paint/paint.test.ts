// The 2D painters against a recording context: what each one draws for the
// situations that matter, and that an entry repeats the seeded layout.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { warStateColor, type WarSnapshot } from "../modes";
import { seedWarRandom } from "../random";
import { recordingContext } from "../test-support/fakeCanvas";
import { many, warNode, warSnapshot } from "../test-support/nodes";
import type { PainterStore } from "./frame";
import { hiveColumns, hiveNodeCell, ionColumn, ionRowY, matrixColumns, radarPlace, waterfallY } from "./layout";
import { paintWarRoom2D } from "./paint";

function paint(mode: string, snapshot: WarSnapshot, { W = 800, H = 500, frames = 1, store = {} as PainterStore } = {}) {
  const rec = recordingContext();
  for (let f = 1; f <= frames; f++) {
    paintWarRoom2D(mode, { ctx: rec.ctx, W, H, time: 0.016 * f, snapshot, color: (n) => warStateColor(n.state), store });
  }
  return { ...rec, store };
}

beforeEach(() => seedWarRandom());
afterEach(() => vi.restoreAllMocks());

describe("2D layout", () => {
  it.each([
    ["task", 0],
    ["human", 1],
    ["commander", 1],
    ["agent", 3],
    ["verifier", 5],
    ["skill", 2],
  ])("ion: kind %s runs in column %i", (kind, column) => expect(ionColumn(kind)).toBe(column));

  it("ion rows divide the rail height into seven", () => {
    expect(ionRowY(0, 530)).toBeCloseTo(64 + 0.5 * (500 - 64) / 7);
    expect(ionRowY(6, 530)).toBeCloseTo(64 + 6.5 * (500 - 64) / 7);
  });

  it.each([
    [0, 24],
    [3, 24],
    [6, 24],
    [10, 40],
  ])("matrix: %i nodes give %i columns", (nodes, columns) => expect(matrixColumns(nodes)).toBe(columns));

  it("hive: cells 1.74 s apart, odd rows shifted half a step", () => {
    expect(hiveColumns(800)).toBe(15);
    expect(hiveColumns(20)).toBe(1);
    expect(hiveNodeCell(0, 800)).toEqual({ row: 0, x: 36, y: 46 });
    const odd = hiveNodeCell(15, 800);
    expect(odd.row).toBe(1);
    expect(odd.x).toBeCloseTo(36 + 0.87 * 30);
    expect(odd.y).toBeCloseTo(46 + 45);
  });

  it("radar echoes sit on four rings and drift slowly", () => {
    expect([0, 1, 2, 3, 4].map((i) => Math.round(radarPlace(i, 0, 100).radius))).toEqual([25, 45, 65, 85, 25]);
    expect(radarPlace(1, 20, 100).angle).toBeCloseTo(1.7 + 1);
  });

  it("waterfall heads fall 30 px a time unit and wrap at the bottom", () => {
    expect(waterfallY(2, 1, 500)).toBe(70);
    expect(waterfallY(0, 20, 500)).toBe(100);
  });
});

describe("2D painters", () => {
  it("ion: a verifier sits in the last column and sends no bolt", () => {
    const { calls, store } = paint("ion", warSnapshot(warNode("v", "verifier", "running", "验收官")));
    const bolts = calls.filter((c) => c.op === "stroke" && c.stroke === `${warStateColor("running")}66`);
    expect(bolts).toHaveLength(0);
    expect(store.pulses ?? []).toHaveLength(0);
    const label = calls.find((c) => c.op === "fillText" && c.args[0] === "验收官");
    expect(label?.args[1]).toBeCloseTo(5.5 * (800 / 6));
  });

  it("ion: a running agent arcs to the next column", () => {
    vi.spyOn(Math, "random").mockReturnValue(0.1);
    const { calls, store } = paint("ion", warSnapshot(warNode("a", "agent", "running")));
    expect(calls.filter((c) => c.op === "stroke" && c.stroke === "#58a6ff66")).toHaveLength(1);
    expect(store.pulses?.[0]).toMatchObject({ from: { x: 3.5 * (800 / 6) }, to: { x: 4.5 * (800 / 6) } });
  });

  it("radar with only idle nodes draws the grid, the sweep and Tessarin alone", () => {
    const { texts } = paint("radar", warSnapshot(...many(5)));
    expect(texts()).toEqual(["Tessarin", "◤ 雷达扫描 · RADAR", "活动 0 / 5"]);
  });

  it("radar labels each active node and counts it in the header", () => {
    const { texts } = paint("radar", warSnapshot(warNode("x", "agent", "running", "侦察员甲乙丙"), ...many(2)));
    expect(texts()).toEqual(["侦察员甲乙丙", "Tessarin", "◤ 雷达扫描 · RADAR", "活动 1 / 3"]);
  });

  it("matrix makes its drops at the first frame and keeps them when nodes arrive", () => {
    expect(paint("matrix", warSnapshot(...many(10))).store.rains).toHaveLength(40);
    const { store } = paint("matrix", warSnapshot(...many(3)));
    expect(store.rains).toHaveLength(24);
    paint("matrix", warSnapshot(...many(10)), { store });
    expect(store.rains).toHaveLength(24);
  });

  it("hive on a short canvas leaves out the nodes below the bottom, and they pass no pulses", () => {
    vi.spyOn(Math, "random").mockReturnValue(0); // every pulse that may spawn does
    const nodes = many(40, "agent", "running");
    const { texts, store } = paint("hive", warSnapshot(...nodes), { W: 300, H: 100 });
    // five cells a row; rows 0 (y 46) and 1 (y 91) fit under 100 px
    const u = hiveColumns(300);
    expect(u).toBe(5);
    expect(texts().filter((t) => t.startsWith("n"))).toHaveLength(2 * u);
    expect(store.pulses).toHaveLength(2 * u - 1);
  });

  it("waterfall: idle nodes wait as dots at 70 % height, no splash without a fall", () => {
    const { calls, store } = paint("waterfall", warSnapshot(...many(4)), { frames: 50 });
    const labels = calls.filter((c) => c.op === "fillText" && String(c.args[0]).startsWith("n"));
    expect(new Set(labels.map((c) => c.args[2]))).toEqual(new Set([0.7 * 500 + 4 + 14]));
    expect(store.splashes).toEqual([]);
  });

  it.each(["ion", "radar", "matrix", "hive", "waterfall"])("%s repeats its particles on every entry", (mode) => {
    const snapshot = warSnapshot(...many(6, "agent", "running"), ...many(3, "task"));
    seedWarRandom();
    const first = paint(mode, snapshot).store;
    seedWarRandom();
    const second = paint(mode, snapshot).store;
    const layout = (s: PainterStore) => ({ dust: s.dust, ions: s.ions, slots: s.slots && [...s.slots], rains: s.rains });
    expect(layout(second)).toEqual(layout(first));
    expect(Object.values(layout(first)).some((v) => v !== undefined)).toBe(true);
  });

  it("an unknown key paints nothing", () => {
    const { calls } = paint("flat", warSnapshot(...many(3)));
    expect(calls).toEqual([]);
  });
});
