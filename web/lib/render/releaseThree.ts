// Releases what a three.js scene holds on the GPU. Materials do not own their
// textures in three.js, so the textures are released here as well.
import { Texture, type Material, type Object3D, type WebGLRenderer } from "three";

function texturesOf(material: Material): Texture[] {
  const found: Texture[] = [];
  for (const value of Object.values(material)) {
    if (value && (value as Texture).isTexture) found.push(value as Texture);
  }
  return found;
}

function materialsOf(object: Object3D): Material[] {
  const holder = object as Object3D & { material?: Material | Material[] };
  return Array.isArray(holder.material) ? holder.material : holder.material ? [holder.material] : [];
}

/** Disposes every geometry, material and texture below `root` (root included); `keep` is left alone. */
export function releaseTree(root: Object3D, keep: ReadonlySet<Texture> = new Set()): void {
  root.traverse((object) => {
    (object as Object3D & { geometry?: { dispose(): void } }).geometry?.dispose();
    for (const material of materialsOf(object)) {
      for (const texture of texturesOf(material)) if (!keep.has(texture)) texture.dispose();
      material.dispose();
    }
  });
}

/**
 * The textures three.js itself shares among renderers that `renderer` gave
 * the materials under `root` (before they are disposed): the one lookup table
 * of the physical materials. Each renderer that uploads it leaves a dispose
 * listener on it, which would hold that renderer and its context for the
 * page's life; `releaseRenderer` lets go of them.
 */
export function sharedTexturesOf(renderer: WebGLRenderer, root: Object3D): Set<Texture> {
  const found = new Set<Texture>();
  root.traverse((object) => {
    for (const material of materialsOf(object)) {
      const { uniforms } = renderer.properties.get(material) as { uniforms?: Record<string, { value?: unknown } | undefined> };
      const lut = uniforms?.dfgLUT?.value;
      if (lut instanceof Texture) found.add(lut);
    }
  });
  return found;
}

/**
 * Frees the renderer's GPU objects and gives its context back to the browser
 * at once (a context lost already has nothing to give back). The `shared`
 * textures (`sharedTexturesOf`) are disposed too: renderers still running
 * upload them again on their next frame.
 */
export function releaseRenderer(renderer: WebGLRenderer, shared: Iterable<Texture> = []): void {
  for (const texture of shared) texture.dispose();
  renderer.dispose();
  if (!renderer.getContext().isContextLost()) renderer.forceContextLoss();
}
