// The business edges: every arc is 6 segments, edge slot i owns the 12
// vertices 12i … 12i + 11 of one fixed line buffer, drawn in one call.

import { BufferGeometry, LineBasicMaterial, LineSegments } from "three";
import { EDGE_CAPACITY } from "../stage/renderer";
import { DynamicAttribute } from "./buffers";

export const ARC_SEGMENTS = 6;
const VERTS_PER_EDGE = ARC_SEGMENTS * 2;

type Rgb = readonly [number, number, number];
export const EDGE_BASE: Rgb = [0.16, 0.2, 0.31];
export const EDGE_ACTIVE: Rgb = [0.72, 0.86, 1.0];
export const EDGE_SELECTED: Rgb = [0.62, 0.74, 1];

export class EdgeLines {
  readonly lines: LineSegments<BufferGeometry, LineBasicMaterial>;
  private readonly position = new DynamicAttribute(EDGE_CAPACITY * VERTS_PER_EDGE, 3);
  // 16 edges a block: a pulse on one edge uploads 2.3 KB, not the whole 1.2 MB buffer
  private readonly color = new DynamicAttribute(EDGE_CAPACITY * VERTS_PER_EDGE, 3, 16 * VERTS_PER_EDGE);
  private readonly activity = new Float32Array(EDGE_CAPACITY);
  private readonly highlighted = new Uint8Array(EDGE_CAPACITY);
  private readonly active = new Set<number>();
  count = 0;

  constructor() {
    const geometry = new BufferGeometry();
    geometry.setAttribute("position", this.position);
    geometry.setAttribute("color", this.color);
    geometry.setDrawRange(0, 0);
    const material = new LineBasicMaterial({ vertexColors: true, transparent: true, opacity: 0.4 });
    this.lines = new LineSegments(geometry, material);
    this.lines.frustumCulled = false;
  }

  /** Writes one 7-point arc per slot; returns the vertices written. */
  write(arcs: readonly Float32Array[]): number {
    const n = Math.min(arcs.length, EDGE_CAPACITY);
    const pos = this.position.array;
    for (let i = 0; i < n; i++) {
      const arc = arcs[i];
      for (let k = 0; k < ARC_SEGMENTS; k++) {
        const v = 3 * (VERTS_PER_EDGE * i + 2 * k);
        pos.set(arc.subarray(3 * k, 3 * k + 6), v);
      }
    }
    this.count = n;
    this.active.clear();
    this.activity.fill(0);
    this.highlighted.fill(0);
    for (let i = 0; i < n; i++) this.paint(i);
    this.position.touch(0, n * VERTS_PER_EDGE);
    const geometry = this.lines.geometry;
    geometry.setDrawRange(0, n * VERTS_PER_EDGE);
    geometry.computeBoundingSphere();
    return n * VERTS_PER_EDGE;
  }

  /** Edge slot of a vertex index reported by a ray hit. */
  static slotOfVertex(vertex: number): number {
    return Math.floor(vertex / VERTS_PER_EDGE);
  }

  setHighlighted(slot: number, on: boolean): void {
    const flag = on ? 1 : 0;
    if (this.highlighted[slot] === flag) return;
    this.highlighted[slot] = flag;
    this.paint(slot);
  }

  /** A pulse set off on this edge: full brightness, fading over the next frames. */
  activate(slot: number): void {
    this.activity[slot] = 1;
    this.active.add(slot);
    this.paint(slot);
  }

  /** Per frame: every lit edge fades by 4.5 % for every 60th of a second in `steps`, and goes back to rest below 0.02. */
  decay(steps = 1): void {
    for (const slot of this.active) {
      const a = this.activity[slot] * 0.955 ** steps;
      this.activity[slot] = a < 0.02 ? 0 : a;
      if (a < 0.02) this.active.delete(slot);
      this.paint(slot);
    }
  }

  activityOf(slot: number): number {
    return this.activity[slot];
  }

  get activeCount(): number {
    return this.active.size;
  }

  flush(): void {
    this.position.flush();
    this.color.flush();
  }

  // A lit edge fades towards its resting colour: highlighted edges keep their highlight.
  private paint(slot: number): void {
    const rest = this.highlighted[slot] ? EDGE_SELECTED : EDGE_BASE;
    const a = this.activity[slot];
    const col = this.color.array;
    const first = VERTS_PER_EDGE * slot;
    for (let c = 0; c < 3; c++) {
      const value = rest[c] + (EDGE_ACTIVE[c] - rest[c]) * a;
      for (let v = 0; v < VERTS_PER_EDGE; v++) col[3 * (first + v) + c] = value;
    }
    this.color.touch(first, VERTS_PER_EDGE);
  }
}
