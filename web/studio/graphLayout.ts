// Where the dependency graph puts its bricks and what it marks on them.
import type { CatalogGraph, GraphEdge, GraphIssue } from "../lib/capabilities/catalogGraph";

export const GRAPH_ROW_HEIGHT = 96;
export const GRAPH_COLUMN_WIDTH = 230;
export const GRAPH_MIN_WIDTH = 980;
export const NODE_WIDTH = 172;
export const NODE_HEIGHT = 38;
export const NODE_RADIUS = 8;
/** Four layer rows (0 to 3) and the margins around them. */
export const GRAPH_HEIGHT = 40 + 4 * GRAPH_ROW_HEIGHT + 20;

export interface Point {
  x: number;
  y: number;
}

export interface GraphLayout {
  positions: Map<string, Point>;
  width: number;
  /** The issues that concern a brick id, in the graph's order. */
  issuesOf: Map<string, GraphIssue[]>;
  /** Every id an issue names. */
  flagged: Set<string>;
}

export type NodeMark = "missing" | "conflict" | "unverified" | "cycle";

export function layoutGraph(graph: CatalogGraph): GraphLayout {
  const layers = new Map<number, { kind: string; id: string }[]>();
  for (const { brick, layer } of graph.nodes) layers.set(layer, [...(layers.get(layer) ?? []), { kind: brick.kind, id: brick.id }]);
  const positions = new Map<string, Point>();
  let widest = 0;
  for (const layer of [...layers.keys()].sort((a, b) => a - b)) {
    const row = [...(layers.get(layer) ?? [])].sort((a, b) => (a.kind + a.id).localeCompare(b.kind + b.id));
    row.forEach(({ id }, i) => {
      const x = 60 + i * GRAPH_COLUMN_WIDTH;
      positions.set(id, { x, y: 40 + layer * GRAPH_ROW_HEIGHT });
      widest = Math.max(widest, x);
    });
  }
  const issuesOf = new Map<string, GraphIssue[]>();
  const index = (id: string, issue: GraphIssue) => {
    const list = issuesOf.get(id) ?? [];
    if (!list.includes(issue)) issuesOf.set(id, [...list, issue]);
  };
  const flagged = new Set<string>();
  for (const issue of graph.issues) {
    for (const id of issue.relatedIds) index(id, issue);
    if (issue.kind === "circular") for (const id of issue.related) index(id, issue);
    // a missing dependency has no box of its own: the brick that lacks it carries the mark
    if (issue.kind === "missing") index(issue.brickId, issue);
    flagged.add(issue.brickId);
    for (const id of issue.relatedIds) flagged.add(id);
  }
  return { positions, width: Math.max(GRAPH_MIN_WIDTH, 60 + widest + GRAPH_COLUMN_WIDTH), issuesOf, flagged };
}

export function edgeClass(edge: GraphEdge, layout: GraphLayout): string {
  if (edge.broken) return "cs-edge-broken";
  const first = layout.issuesOf.get(edge.to)?.[0];
  if (first?.kind === "circular") return "cs-edge-cycle";
  if (first?.kind === "unverified") return "cs-edge-unverified";
  return "cs-edge";
}

/** Whether the issues-only view keeps an edge. */
export function edgeHasProblem(edge: GraphEdge, layout: GraphLayout): boolean {
  return edge.broken || (layout.issuesOf.get(edge.to)?.length ?? 0) > 0;
}

/** The path of an edge: one cubic curve from under the source box to above the target box. */
export function edgePath(from: Point, to: Point): string {
  const x1 = from.x + NODE_WIDTH / 2;
  const x2 = to.x + NODE_WIDTH / 2;
  return `M ${x1} ${from.y + 16} C ${x1} ${from.y + 46}, ${x2} ${to.y - 30}, ${x2} ${to.y - 6}`;
}

/** Room for a brick's name in its box, in ems of its 11 px text: from its left margin to the flag. */
const NAME_EMS = 12.5;
/** Han, kana and full-width forms take a whole em; other letters, digits and marks about 0.6 of one. */
const emsOf = (ch: string) => (/[\u1100-\u115f\u2e80-\ua4cf\uac00-\ud7a3\uf900-\ufaff\ufe30-\ufe4f\uff00-\uff60\uffe0-\uffe6]/u.test(ch) ? 1 : 0.6);

/** A brick's name as its box shows it: whole where it fits, else cut with an ellipsis. */
export function nodeName(name: string): string {
  const chars = [...name];
  const width = (list: string[]) => list.reduce((sum, ch) => sum + emsOf(ch), 0);
  if (width(chars) <= NAME_EMS) return name;
  while (chars.length > 0 && width(chars) + 1 > NAME_EMS) chars.pop();
  return `${chars.join("").trimEnd()}…`;
}

export function nodeMarks(id: string, evidence: string, layout: GraphLayout): NodeMark[] {
  const kinds = new Set((layout.issuesOf.get(id) ?? []).map((i) => i.kind));
  const marks: NodeMark[] = [];
  if (kinds.has("missing")) marks.push("missing");
  if (kinds.has("version_conflict")) marks.push("conflict");
  if (evidence === "unverified") marks.push("unverified");
  if (kinds.has("circular")) marks.push("cycle");
  return marks;
}

/** The one flag a box shows: a cycle before a gap, a gap before a conflict, a conflict before an unverified brick. */
export function nodeFlag(marks: readonly NodeMark[]): string {
  if (marks.includes("cycle")) return "⟳";
  if (marks.includes("missing")) return "✕";
  if (marks.includes("conflict")) return "≠";
  if (marks.includes("unverified")) return "?";
  return "";
}
