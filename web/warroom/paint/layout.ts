// Where the 2D painters put things: pure functions of a node's index or
// kind and the canvas size.

// ---- ion: six decision columns between a top and a bottom edge
export const ION_COLUMNS = ["意图", "理解", "规划", "调度", "执行", "验收"] as const;
export const ION_TOP = 64;
export const ionBottom = (H: number) => H - 30;
export const ionColumnX = (column: number, W: number) => (column + 0.5) * (W / ION_COLUMNS.length);
export const ionRowY = (row: number, H: number) => ION_TOP + ((row + 0.5) * (ionBottom(H) - ION_TOP)) / 7;

const ION_COLUMN_OF_KIND: Readonly<Record<string, number>> = { task: 0, human: 1, commander: 1, agent: 3, verifier: 5 };
export function ionColumn(kind: string): number {
  return Object.hasOwn(ION_COLUMN_OF_KIND, kind) ? ION_COLUMN_OF_KIND[kind] : 2;
}

// ---- radar: active nodes spread over four rings
export const radarCentre = (W: number, H: number) => ({ x: W / 2, y: H / 2 + 10 });
export const radarRadius = (W: number, H: number) => 0.4 * Math.min(W, H);
export function radarPlace(i: number, time: number, R: number): { angle: number; radius: number } {
  return { angle: 1.7 * i + 0.05 * time, radius: R * (0.25 + 0.2 * (i % 4)) };
}

// ---- matrix: at least 24 columns, four per node
export const matrixColumns = (nodeCount: number) => Math.max(24, 4 * nodeCount);

// ---- hive: a honeycomb of cells of size s
export const HIVE_CELL = 30;
export const hiveColumns = (W: number, s = HIVE_CELL) => Math.max(1, Math.floor(W / (1.74 * s)));

/** The centre of cell (row, column); odd rows are shifted by half a step. */
export function hiveCellCentre(row: number, column: number, s = HIVE_CELL): { x: number; y: number } {
  return { x: column * 1.74 * s + s + (row % 2 === 1 ? 0.87 * s : 0) + 6, y: row * 1.5 * s + s + 16 };
}

export function hiveNodeCell(i: number, W: number, s = HIVE_CELL): { row: number; x: number; y: number } {
  const u = hiveColumns(W, s);
  const row = Math.floor(i / u);
  return { row, ...hiveCellCentre(row, i % u, s) };
}

// ---- waterfall: one column per node
export const waterfallColumnX = (i: number, W: number, count: number) => (i + 0.5) * (W / Math.max(1, count));
export const waterfallY = (i: number, time: number, H: number) => (30 * time + 20 * i) % H;
