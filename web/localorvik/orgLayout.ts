// Where the organisation canvas puts each node: the person and Tessarin on
// top, then departments spread across, groups and agents fanned out under
// their parents.
import type { TreeNode } from "./planView";
import { ORVIK_NODE } from "./planView";

export interface Placed {
  id: string;
  level: string;
  title: string;
  x: number;
  y: number;
}

export const HUMAN_NODE = "human";

const FAN: Readonly<Record<string, { spread: number; row: number }>> = {
  group: { spread: 100, row: 3.5 },
  agent: { spread: 50, row: 4.5 },
};

/** The fixed two nodes and every tree node that has a place, in drawing order. */
export function placeNodes(nodes: readonly TreeNode[], width: number, height: number): Placed[] {
  const u = height / 5.5;
  const at = new Map<string, Placed>();
  const fixed: Placed[] = [
    { id: HUMAN_NODE, level: "human", title: "你", x: width / 2, y: 0.5 * u },
    { id: ORVIK_NODE, level: "orvik", title: "Tessarin", x: width / 2, y: 1.5 * u },
  ];
  for (const p of fixed) at.set(p.id, p);
  const departments = nodes.filter((n) => n.level === "department");
  departments.forEach((n, i) => {
    at.set(n.node_id, { id: n.node_id, level: n.level, title: n.title, x: ((i + 0.5) * width) / Math.max(1, departments.length), y: 2.5 * u });
  });
  for (const level of ["group", "agent"]) {
    const { spread, row } = FAN[level];
    const ofLevel = nodes.filter((n) => n.level === level);
    for (const n of ofLevel) {
      const parent = n.parent === undefined ? undefined : at.get(n.parent);
      if (!parent) continue;
      const siblings = ofLevel.filter((s) => s.parent === n.parent);
      const k = siblings.indexOf(n);
      at.set(n.node_id, { id: n.node_id, level, title: n.title, x: parent.x + (k - (siblings.length - 1) / 2) * spread, y: row * u });
    }
  }
  const placed = nodes.map((n) => at.get(n.node_id)).filter((p): p is Placed => p !== undefined && p.level !== "human" && p.level !== "orvik");
  return [...fixed, ...placed];
}

export const RADIUS: Readonly<Record<string, number>> = { human: 16, orvik: 15, department: 11, group: 8, agent: 5 };
export const radiusOf = (level: string) => RADIUS[level] ?? 6;
