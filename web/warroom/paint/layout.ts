// Where the 2D painters put things: pure functions of a node's index or kind
// and the field, the part of the canvas the HUD leaves free.
import type { Rect } from "./frame";

// ---- ion: six decision columns, their names on top, the rails under them
export const ION_COLUMNS = ["意图", "理解", "规划", "调度", "执行", "验收"] as const;
export const ionTop = (field: Rect) => field.y + 26;
export const ionBottom = (field: Rect) => field.y + field.height - 6;
export const ionColumnX = (column: number, field: Rect) => field.x + (column + 0.5) * (field.width / ION_COLUMNS.length);
/** The k-th of `count` nodes of one column, spread evenly down its rail. */
export const ionRowY = (k: number, count: number, field: Rect) => ionTop(field) + ((k + 0.5) * (ionBottom(field) - ionTop(field))) / Math.max(1, count);

/** Nodes closer than this down a rail take turns on rails beside it. */
const ION_MIN_STEP = 16;
const ION_LANE = 14;

/**
 * Where the k-th of a column's `count` nodes sits: down the column's rail,
 * or, when the rail is too short for them all, on as many lanes beside it as
 * keep them ION_MIN_STEP apart, taking turns.
 */
export function ionSpot(k: number, count: number, column: number, field: Rect): { x: number; y: number } {
  const rail = ionBottom(field) - ionTop(field);
  const lanes = Math.max(1, Math.ceil((count * ION_MIN_STEP) / Math.max(1, rail)));
  const lane = k % lanes;
  const perLane = Math.ceil(count / lanes);
  return { x: ionColumnX(column, field) + (lane - (lanes - 1) / 2) * ION_LANE, y: ionRowY(Math.floor(k / lanes), perLane, field) };
}

const ION_COLUMN_OF_KIND: Readonly<Record<string, number>> = { task: 0, human: 1, commander: 1, agent: 3, verifier: 5 };
export function ionColumn(kind: string): number {
  return Object.hasOwn(ION_COLUMN_OF_KIND, kind) ? ION_COLUMN_OF_KIND[kind] : 2;
}

// ---- radar: active nodes spread over four rings
export const radarCentre = (field: Rect) => ({ x: field.x + field.width / 2, y: field.y + field.height / 2 + 10 });
export const radarRadius = (field: Rect) => 0.4 * Math.min(field.width, field.height);
export function radarPlace(i: number, time: number, R: number): { angle: number; radius: number } {
  return { angle: 1.7 * i + 0.05 * time, radius: R * (0.25 + 0.2 * (i % 4)) };
}

// ---- matrix: at least 24 columns, four per node; the nodes along the field's bottom, every other one a step higher
export const matrixColumns = (nodeCount: number) => Math.max(24, 4 * nodeCount);
export function matrixNode(i: number, count: number, field: Rect): { x: number; y: number } {
  return { x: field.x + (i + 0.5) * (field.width / Math.max(1, count)), y: field.y + field.height - 22 - (i % 2) * 30 };
}

// ---- hive: a honeycomb of cells of size s over the whole canvas, its rows
// shifted down by `dy` (less than a row) so that the nodes' block lines up with the field
export const HIVE_CELL = 30;
export const hiveColumns = (W: number, s = HIVE_CELL) => Math.max(1, Math.floor(W / (1.74 * s)));

/** The centre of cell (row, column); odd rows are shifted by half a step. */
export function hiveCellCentre(row: number, column: number, s = HIVE_CELL, dy = 0): { x: number; y: number } {
  return { x: column * 1.74 * s + s + (row % 2 === 1 ? 0.87 * s : 0) + 6, y: row * 1.5 * s + s + 16 + dy };
}

export interface HiveBlock {
  /** the background's shift down, 0 … 1.5 s */
  dy: number;
  firstRow: number;
  firstColumn: number;
  /** 2: the nodes take every other cell, so labels have room beside one another; 1: every cell, when the field is too short for that */
  every: number;
  perRow: number;
}

/** Where `count` nodes stand in the field: a block of rows centred in it, its cells wholly inside. */
export function hiveBlock(count: number, field: Rect, s = HIVE_CELL): HiveBlock {
  const perRowOf = (every: number) => Math.max(1, Math.floor((field.width - 2 * s) / (every * 1.74 * s)));
  const heightOf = (rows: number) => (rows - 1) * 1.5 * s + 1.72 * s;
  const every = heightOf(Math.ceil(count / perRowOf(2))) <= field.height ? 2 : 1;
  const perRow = perRowOf(every);
  const rows = Math.ceil(count / perRow);
  // the first row's centre, the block centred in the field (or at its top when it does not fit)
  const top = field.y + Math.max(0, (field.height - heightOf(rows)) / 2) + 0.86 * s;
  const unshifted = top - s - 16;
  const firstRow = Math.max(0, Math.floor(unshifted / (1.5 * s)));
  const dy = unshifted - firstRow * 1.5 * s;
  const across = Math.min(count, perRow);
  const step = every * 1.74 * s;
  const leftmost = Math.ceil((field.x + 0.86 * s - s - 6) / (1.74 * s));
  const firstColumn = Math.max(0, leftmost, Math.round((field.x + field.width / 2 - ((across - 1) * step) / 2 - s - 6) / (1.74 * s)));
  return { dy, firstRow, firstColumn, every, perRow };
}

/** The cell of node i of a block. */
export function hiveNodeCell(i: number, block: HiveBlock, s = HIVE_CELL): { row: number; x: number; y: number } {
  const row = block.firstRow + Math.floor(i / block.perRow);
  return { row, ...hiveCellCentre(row, block.firstColumn + block.every * (i % block.perRow), s, block.dy) };
}

// ---- waterfall: one column per node across the field; idle nodes wait on two staggered lines
export const waterfallColumnX = (i: number, field: Rect, count: number) => field.x + (i + 0.5) * (field.width / Math.max(1, count));
export const waterfallY = (i: number, time: number, field: Rect) => field.y + ((30 * time + 20 * i) % field.height);
export const waterfallIdleY = (i: number, field: Rect) => field.y + (0.62 + 0.14 * (i % 2)) * field.height;
