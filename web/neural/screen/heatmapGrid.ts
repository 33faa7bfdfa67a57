// The activity heatmap: event counts per region and time bucket. A bucket a
// region was not observed in stays empty, which is not the same as 0.

import type { NeuralRenderModel } from "../model/renderModel";
import type { RegionKey } from "../../lib/neural-graph/vocabulary";
import { clockText, hourMinuteText, minuteText } from "./timeText";

export const HEAT_COLUMNS = 24;

export const HEAT_REGION_ORDER: readonly RegionKey[] = ["knowledge", "experience", "skill", "plugin", "component", "tool", "agent", "task"];

export interface HeatColumn {
  key: string;
  start: string;
  end: string;
  label: string;
}

export interface HeatRow {
  region: RegionKey;
  cells: (number | null)[];
}

export interface HeatmapGrid {
  columns: HeatColumn[];
  rows: HeatRow[];
}

const cellKey = (start: string, end: string) => `${start}|${end}`;

/** A region outside the fixed order (the core) comes first. */
const regionRank = (region: RegionKey) => HEAT_REGION_ORDER.indexOf(region);

export function buildHeatmapGrid(model: NeuralRenderModel): HeatmapGrid {
  const buckets = new Map<string, HeatColumn>();
  for (const cell of model.heatmap) {
    const key = cellKey(cell.bucketStart, cell.bucketEnd);
    if (!buckets.has(key)) {
      buckets.set(key, { key, start: minuteText(cell.bucketStart), end: cell.bucketEnd, label: hourMinuteText(cell.bucketStart) });
    }
  }
  const columns = [...buckets.values()].sort((a, b) => a.key.localeCompare(b.key)).slice(0, HEAT_COLUMNS);
  // buckets shorter than a minute share an "HH:MM": then every label carries its seconds
  const labels = columns.map((c) => c.label);
  if (new Set(labels).size < labels.length) for (const c of columns) c.label = clockText(c.key.slice(0, c.key.indexOf("|")), "?");
  const column = new Map(columns.map((c, i) => [c.key, i]));
  const regionOf = new Map(model.nodes.map((n) => [n.id, n.region]));
  const rows = new Map<RegionKey, HeatRow>();
  for (const cell of model.heatmap) {
    const region = regionOf.get(cell.nodeId);
    if (region === undefined) continue;
    let row = rows.get(region);
    if (!row) {
      row = { region, cells: columns.map(() => null) };
      rows.set(region, row);
    }
    const at = column.get(cellKey(cell.bucketStart, cell.bucketEnd));
    if (at === undefined || cell.count === null) continue;
    row.cells[at] = (row.cells[at] ?? 0) + cell.count;
  }
  return { columns, rows: [...rows.values()].sort((a, b) => regionRank(a.region) - regionRank(b.region)) };
}

/** The colour level of a count. */
export function heatLevel(n: number): number {
  if (n <= 0) return 0;
  if (n <= 2) return 1;
  if (n <= 4) return 2;
  if (n <= 6) return 3;
  return 4;
}
