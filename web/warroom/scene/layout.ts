// Where the 3D modes place the nodes of a snapshot: pure functions of a
// node's index, kind and the node count.
import type { WarNode, WarSnapshot } from "../modes";

export type Point3 = { x: number; y: number; z: number };

/** The signature a scene re-syncs on: ids and states only, so label changes rebuild nothing. */
export function snapshotSignature(snapshot: WarSnapshot): string {
  return snapshot.nodes.map((n) => `${n.id}${n.state}`).join("|");
}

// ---- flat: organisation floors
export const FLAT_LEVELS = ["人类", "Tessarin", "部门", "小组", "bot"] as const;
export const flatFloorHeight = (level: number) => 3.4 - 1.7 * level;

const FLAT_LEVEL_OF_KIND: Readonly<Record<string, number>> = { human: 0, commander: 1, department: 2, team: 3 };
export function flatLevel(kind: string): number {
  return Object.hasOwn(FLAT_LEVEL_OF_KIND, kind) ? FLAT_LEVEL_OF_KIND[kind] : 4;
}

/** The p-th node of a level: eight to a row, rows 0.9 apart. */
export function flatSlot(level: number, p: number): Point3 {
  return { x: ((p % 8) - 3.5) * 0.9, y: flatFloorHeight(level) + 0.18, z: (Math.floor(p / 8) - 1) * 0.9 };
}

/** Nodes grouped by floor, in snapshot order. */
export function flatLevels(nodes: readonly WarNode[]): WarNode[][] {
  const levels: WarNode[][] = FLAT_LEVELS.map(() => []);
  for (const node of nodes) levels[flatLevel(node.kind)].push(node);
  return levels;
}

/** The four links between neighbouring floors: first node to first node, the floor centre for an empty floor. */
export function flatLinks(levels: readonly WarNode[][]): { from: Point3; to: Point3 }[] {
  const anchor = (level: number): Point3 => {
    const slot = levels[level].length > 0 ? flatSlot(level, 0) : { x: 0, z: 0 };
    return { x: slot.x, y: flatFloorHeight(level), z: slot.z };
  };
  return [0, 1, 2, 3].map((m) => ({ from: anchor(m), to: anchor(m + 1) }));
}

// ---- ring, forge: nodes evenly around a circle
export const evenAngle = (i: number, n: number) => (2 * Math.PI * i) / Math.max(1, n);
export const RING_RADIUS = 4.2;
export const FORGE_RADIUS = 3.4;

// ---- nebula: a spiral of bright stars
export function nebulaPlace(i: number): { angle: number; radius: number } {
  return { angle: 2.4 * i, radius: 1.6 + 1.1 * (i % 5) };
}

// ---- orbit: three orbits, planets dealt round-robin
export const ORBITS = [
  { radius: 3.1, tilt: [0.4, 0, 0.12], speed: 0.5 },
  { radius: 4.5, tilt: [0.22, 0, -0.3], speed: 0.34 },
  { radius: 5.9, tilt: [0.55, 0, 0.24], speed: 0.22 },
] as const;
export const orbitOf = (i: number) => i % ORBITS.length;

// ---- grid: pillars spread over the ground by two co-prime strides
export function gridPillar(i: number): { x: number; z: number } {
  return { x: (((7 * i) % 24) - 12) * 1.6, z: (((5 * i) % 20) - 10) * 1.6 };
}
