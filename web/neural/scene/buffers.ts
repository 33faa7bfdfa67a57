// Fixed-capacity GPU attributes: allocated once, then only the blocks that
// changed since the last frame are flagged for upload.

import { AdditiveBlending, BufferAttribute, DynamicDrawUsage, ShaderMaterial, type IUniform } from "three";

export class DynamicAttribute extends BufferAttribute {
  declare array: Float32Array;
  private readonly dirty: Uint8Array;
  private dirtyFrom = Infinity;
  private dirtyTo = -1;

  /**
   * Changes are tracked in blocks of `blockItems`, each block uploaded whole:
   * a few scattered changes then cost a few small uploads, not the whole span
   * between them.
   */
  constructor(
    readonly capacity: number,
    itemSize: number,
    private readonly blockItems = 256,
  ) {
    super(new Float32Array(capacity * itemSize), itemSize);
    this.setUsage(DynamicDrawUsage);
    this.dirty = new Uint8Array(Math.ceil(capacity / blockItems));
  }

  /** Items [first, first + count) changed. */
  touch(first: number, count = 1): void {
    if (count <= 0) return;
    const from = Math.floor(first / this.blockItems);
    const to = Math.floor((first + count - 1) / this.blockItems);
    this.dirty.fill(1, from, to + 1);
    this.dirtyFrom = Math.min(this.dirtyFrom, from);
    this.dirtyTo = Math.max(this.dirtyTo, to);
  }

  /** Flags the blocks touched since the last flush for upload (three merges neighbours). */
  flush(): void {
    if (this.dirtyTo < 0) return;
    this.clearUpdateRanges();
    for (let b = this.dirtyFrom; b <= this.dirtyTo; b++) {
      if (!this.dirty[b]) continue;
      this.dirty[b] = 0;
      const start = b * this.blockItems;
      this.addUpdateRange(start * this.itemSize, Math.min(this.blockItems, this.capacity - start) * this.itemSize);
    }
    this.needsUpdate = true;
    this.dirtyFrom = Infinity;
    this.dirtyTo = -1;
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
