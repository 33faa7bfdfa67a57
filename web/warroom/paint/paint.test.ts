// The 2D painters against a recording context: what each one draws for the
// situations that matter, that nodes and labels keep to the field the HUD
// leaves free and never pile on each other, and that an entry repeats the
// seeded layout.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildDemoViewModel } from "../../lib/neural-graph/demoData";
import { warStateColor, type WarSnapshot } from "../modes";
import { seedWarRandom } from "../random";
import { recordingContext, type DrawCall } from "../test-support/fakeCanvas";
import { many, warNode, warSnapshot } from "../test-support/nodes";
import type { Painted, PainterStore, Rect } from "./frame";
import { LABEL_FONT, labelWidth } from "./kit";
import { hiveBlock, hiveCellCentre, hiveColumns, hiveNodeCell, ionColumn, ionRowY, ionTop, matrixColumns, radarPlace, waterfallY } from "./layout";
import { paintWarRoom2D } from "./paint";

function paint(
  mode: string,
  snapshot: WarSnapshot,
  { W = 800, H = 500, field = { x: 0, y: 0, width: W, height: H } as Rect, frames = 1, from = 1, store = {} as PainterStore } = {},
) {
  const rec = recordingContext();
  let painted: Painted | undefined;
  for (let f = from; f < from + frames; f++) {
    painted = paintWarRoom2D(mode, { ctx: rec.ctx, W, H, field, time: 0.016 * f, snapshot, color: (n) => warStateColor(n.state), store });
  }
  return { ...rec, store, painted };
}

const MODES_2D = ["ion", "radar", "matrix", "hive", "waterfall"];
/** The fields the HUD leaves free on the stage at 1024 × 700 and at 1440 × 900. */
const FIELDS: [string, number, number, Rect][] = [
  ["1024 × 700 with the note", 1024, 482, { x: 222, y: 150, width: 580, height: 140 }],
  ["1024 × 700", 1024, 482, { x: 222, y: 90, width: 580, height: 224 }],
  ["1440 × 900", 1440, 682, { x: 274, y: 90, width: 892, height: 424 }],
];
/** The node discs painted: each has its highlight, a disc filled at 0.38 r around (x − 0.3 r, y − 0.3 r). */
function drawnDots(calls: DrawCall[]): Rect[] {
  return calls
    .filter((c, i) => c.op === "arc" && c.fill === "rgba(255,255,255,.5)" && calls[i + 1]?.op === "fill")
    .map((c) => {
      const [hx, hy, hr] = c.args as number[];
      const r = hr / 0.38;
      return { x: hx + 0.3 * r - r, y: hy + 0.3 * r - r, width: 2 * r, height: 2 * r };
    });
}

/** The node labels painted, as boxes: 11 px text over its baseline, its width estimated as the painters do. */
function drawnLabels(calls: DrawCall[]): (Rect & { text: string })[] {
  return calls
    .filter((c) => c.op === "fillText" && c.font === LABEL_FONT && c.fill === "#c9d4e0")
    .map((c) => {
      const [text, x, y] = c.args as [string, number, number];
      const width = labelWidth(text);
      const left = c.align === "center" ? x - width / 2 : c.align === "right" ? x - width : x;
      return { text, x: left, y: y - 10, width, height: 13 };
    });
}

const overlap = (a: Rect, b: Rect) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const within = (a: Rect, b: Rect) => a.x >= b.x - 0.01 && a.y >= b.y - 0.01 && a.x + a.width <= b.x + b.width + 0.01 && a.y + a.height <= b.y + b.height + 0.01;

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

  it("ion spreads a column's nodes evenly down its rail", () => {
    const field = { x: 100, y: 50, width: 600, height: 400 };
    const rail = 50 + 400 - 6 - ionTop(field);
    expect(ionRowY(0, 4, field)).toBeCloseTo(ionTop(field) + rail / 8);
    expect(ionRowY(3, 4, field)).toBeCloseTo(ionTop(field) + (7 * rail) / 8);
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
    expect(hiveCellCentre(0, 0)).toEqual({ x: 36, y: 46 });
    expect(hiveCellCentre(1, 0).x).toBeCloseTo(36 + 0.87 * 30);
    expect(hiveCellCentre(1, 0).y).toBeCloseTo(46 + 45);
  });

  it("hive: the nodes fill every other cell of a block of rows centred in the field, not one row along the top", () => {
    const field = { x: 274, y: 90, width: 892, height: 424 };
    const block = hiveBlock(19, field);
    const cells = Array.from({ length: 19 }, (_, i) => hiveNodeCell(i, block));
    expect(new Set(cells.map((c) => c.row)).size).toBe(3);
    const xs = cells.filter((c) => c.row === cells[0].row).map((c) => c.x);
    expect(xs[1] - xs[0]).toBeCloseTo(2 * 1.74 * 30);
    const middle = (cells[0].y + cells[18].y) / 2;
    expect(Math.abs(middle - (field.y + field.height / 2))).toBeLessThan(1.5 * 30);
  });

  it("radar echoes sit on four rings and drift slowly", () => {
    expect([0, 1, 2, 3, 4].map((i) => Math.round(radarPlace(i, 0, 100).radius))).toEqual([25, 45, 65, 85, 25]);
    expect(radarPlace(1, 20, 100).angle).toBeCloseTo(1.7 + 1);
  });

  it("waterfall heads fall 30 px a time unit and wrap at the field's bottom", () => {
    const field = { x: 0, y: 40, width: 800, height: 500 };
    expect(waterfallY(2, 1, field)).toBe(40 + 70);
    expect(waterfallY(0, 20, field)).toBe(40 + 100);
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

  it("hive on a short field leaves out the nodes whose cell falls out of it, and they pass no pulses", () => {
    vi.spyOn(Math, "random").mockReturnValue(0); // every pulse that may spawn does
    const nodes = many(40, "agent", "running");
    const { painted, store } = paint("hive", warSnapshot(...nodes), { W: 300, H: 140 });
    // two cells a row, every other one; the rows that fit in 140 px
    const drawn = painted?.dots.length ?? 0;
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(40);
    for (const dot of painted?.dots ?? []) {
      expect(dot.y + 0.86 * 30).toBeLessThanOrEqual(140);
      expect(dot.x + 0.86 * 30).toBeLessThanOrEqual(300);
    }
    expect(store.pulses).toHaveLength(drawn - 1);
  });

  it("waterfall: idle nodes wait as dots on two staggered lines, no splash without a fall", () => {
    const { painted, store } = paint("waterfall", warSnapshot(...many(4)), { frames: 50 });
    expect(new Set(painted?.dots.map((d) => d.y))).toEqual(new Set([0.62 * 500, 0.76 * 500]));
    expect(store.splashes).toEqual([]);
  });

  describe.each(FIELDS)("at %s, with the demo team", (_, W, H, field) => {
    const team = warSnapshot(...buildDemoViewModel(3, "2026-10-26T10:00:00.000Z").nodes.map((n) => warNode(n.id, n.kind, n.state, n.label)));
    it.each(MODES_2D)("%s paints every node and label in the free field, and no label on another label or a node", (mode) => {
      for (const from of [1, 400, 900]) {
        const { calls } = paint(mode, team, { W, H, field, from });
        const dots = drawnDots(calls);
        const labels = drawnLabels(calls);
        expect(dots.length).toBeGreaterThan(0);
        for (const d of dots) expect(within(d, field), `${mode}: a node at ${d.x}, ${d.y}`).toBe(true);
        // the radar's echoes drift across one another by design; elsewhere each node stands apart
        if (mode !== "radar") dots.forEach((a, i) => dots.slice(i + 1).forEach((b) => expect(overlap(a, b), `${mode}: nodes at ${a.x}, ${a.y} and ${b.x}, ${b.y}`).toBe(false)));
        for (const [i, a] of labels.entries()) {
          expect(within(a, field), `${mode}: "${a.text}" out of the field`).toBe(true);
          for (const b of labels.slice(i + 1)) expect(overlap(a, b), `${mode}: "${a.text}" on "${b.text}"`).toBe(false);
          for (const d of dots) expect(overlap(a, d), `${mode}: "${a.text}" on a node`).toBe(false);
        }
        // at least half the nodes keep their label
        expect(labels.length, `${mode}: ${labels.length} labels for ${dots.length} nodes`).toBeGreaterThanOrEqual(Math.floor(dots.length / 2));
      }
    });
  });

  it.each(["ion", "radar", "matrix", "hive", "waterfall"])("%s repeats its particles on every entry", (mode) => {
    const snapshot = warSnapshot(...many(6, "agent", "running"), ...many(3, "task"));
    seedWarRandom();
    const first = paint(mode, snapshot).store;
    seedWarRandom();
    const second = paint(mode, snapshot).store;
    const layout = (s: PainterStore) => ({ dust: s.dust, ions: s.ions, rains: s.rains });
    expect(layout(second)).toEqual(layout(first));
    expect(Object.values(layout(first)).some((v) => v !== undefined)).toBe(true);
  });

  it("an unknown key paints nothing", () => {
    const { calls } = paint("flat", warSnapshot(...many(3)));
    expect(calls).toEqual([]);
  });
});
