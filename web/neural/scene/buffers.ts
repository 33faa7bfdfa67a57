// Fixed-capacity GPU attributes: allocated once, then only the items that
// changed since the last frame are flagged for upload.

import { AdditiveBlending, BufferAttribute, DynamicDrawUsage, ShaderMaterial, type IUniform } from "three";

export class DynamicAttribute extends BufferAttribute {
  declare array: Float32Array;
  private dirtyFrom = Infinity;
  private dirtyTo = -Infinity;

  constructor(capacity: number, itemSize: number) {
    super(new Float32Array(capacity * itemSize), itemSize);
    this.setUsage(DynamicDrawUsage);
  }

  /** Items [first, first + count) changed. */
  touch(first: number, count = 1): void {
    if (count <= 0) return;
    this.dirtyFrom = Math.min(this.dirtyFrom, first);
    this.dirtyTo = Math.max(this.dirtyTo, first + count);
  }

  /** Flags one upload covering every item touched since the last flush. */
  flush(): void {
    if (this.dirtyTo <= this.dirtyFrom) return;
    this.clearUpdateRanges();
    this.addUpdateRange(this.dirtyFrom * this.itemSize, (this.dirtyTo - this.dirtyFrom) * this.itemSize);
    this.needsUpdate = true;
    this.dirtyFrom = Infinity;
    this.dirtyTo = -Infinity;
  }
}

/** Unlit, additive and never writing depth, as every glowing layer of the scene. */
export function additiveShader(vertexShader: string, fragmentShader: string, uniforms: Record<string, IUniform>): ShaderMaterial {
  return new ShaderMaterial({
    vertexShader,
    fragmentShader,
    uniforms,
    transparent: true,
    blending: AdditiveBlending,
    depthWrite: false,
  });
}
