// The business nodes: one point cloud of fixed capacity, drawn in one call.

import { BufferGeometry, Points, type ShaderMaterial } from "three";
import { nodeColor } from "../model/layout";
import type { RenderNode } from "../model/renderModel";
import { NODE_CAPACITY } from "../stage/renderer";
import { DynamicAttribute, additiveShader } from "./buffers";
import { NODE_FRAGMENT, NODE_VERTEX } from "./pointShaders";

function baseSize(node: RenderNode): number {
  if (node.kind === "commander") return 8.5;
  if (node.state === "running") return 4.6;
  if (node.state === "failed" || node.state === "blocked") return 5;
  return 3.5;
}

export class NodeCloud {
  readonly points: Points<BufferGeometry, ShaderMaterial>;
  private readonly position = new DynamicAttribute(NODE_CAPACITY, 3);
  private readonly color = new DynamicAttribute(NODE_CAPACITY, 3);
  private readonly size = new DynamicAttribute(NODE_CAPACITY, 1);
  /** Doubles as the per-slot glow table. */
  private readonly glow = new DynamicAttribute(NODE_CAPACITY, 1);
  private readonly select = new DynamicAttribute(NODE_CAPACITY, 1);
  private lit = false;
  count = 0;

  constructor(pixelRatio: number) {
    const geometry = new BufferGeometry();
    geometry.setAttribute("position", this.position);
    geometry.setAttribute("aColor", this.color);
    geometry.setAttribute("aSize", this.size);
    geometry.setAttribute("aGlow", this.glow);
    geometry.setAttribute("aSelect", this.select);
    geometry.setDrawRange(0, 0);
    const material = additiveShader(NODE_VERTEX, NODE_FRAGMENT, { uDpr: { value: pixelRatio }, uDim: { value: 1 } });
    this.points = new Points(geometry, material);
    this.points.frustumCulled = false;
  }

  /** Writes the first nodes up to capacity into their slots; returns how many. */
  write(nodes: readonly RenderNode[]): number {
    const n = Math.min(nodes.length, NODE_CAPACITY);
    const pos = this.position.array;
    const col = this.color.array;
    for (let k = 0; k < n; k++) {
      const node = nodes[k];
      pos[3 * k] = node.pos.x;
      pos[3 * k + 1] = node.pos.y;
      pos[3 * k + 2] = node.pos.z;
      const [r, g, b] = nodeColor(node.kind, node.id);
      col[3 * k] = r;
      col[3 * k + 1] = g;
      col[3 * k + 2] = b;
      this.size.array[k] = baseSize(node);
    }
    this.glow.array.fill(0);
    this.lit = false;
    this.count = n;
    for (const attr of [this.position, this.color, this.size, this.glow]) attr.touch(0, n);
    const geometry = this.points.geometry;
    geometry.setDrawRange(0, n);
    // picking tests the ray against this sphere first; it must cover the new positions
    geometry.computeBoundingSphere();
    return n;
  }

  slotPosition(slot: number): [number, number, number] {
    const p = this.position.array;
    return [p[3 * slot], p[3 * slot + 1], p[3 * slot + 2]];
  }

  /** Whether any node still glows, fading frame by frame. */
  get glowing(): boolean {
    return this.lit;
  }

  glowOf(slot: number): number {
    return this.glow.array[slot];
  }

  /** Raises a slot's glow by amount, never above cap. */
  addGlow(slot: number, amount: number, cap: number): void {
    if (slot < 0 || slot >= this.count) return;
    this.glow.array[slot] = Math.min(cap, this.glow.array[slot] + amount);
    this.glow.touch(slot);
    this.lit = true;
  }

  /**
   * Per frame: glow fades by 6 % for every 60th of a second in `steps`, and
   * drops to nothing at once when motion is off.
   */
  decayGlow(motionOff: boolean, steps = 1): void {
    if (!this.lit) return;
    const glow = this.glow.array;
    let any = false;
    for (let k = 0; k < this.count; k++) {
      if (glow[k] === 0) continue;
      glow[k] = !motionOff && glow[k] > 0.003 ? glow[k] * 0.94 ** steps : 0;
      any ||= glow[k] > 0;
    }
    this.glow.touch(0, this.count);
    this.lit = any;
  }

  setSelection(flags: (slot: number) => boolean, dimmed: boolean): void {
    const select = this.select.array;
    for (let k = 0; k < this.count; k++) select[k] = flags(k) ? 1 : 0;
    this.select.touch(0, this.count);
    this.points.material.uniforms.uDim.value = dimmed ? 0.42 : 1;
  }

  setPixelRatio(ratio: number): void {
    this.points.material.uniforms.uDpr.value = ratio;
  }

  flush(): void {
    for (const attr of [this.position, this.color, this.size, this.glow, this.select]) attr.flush();
  }
}
