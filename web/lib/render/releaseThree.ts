// Releases what a three.js scene holds on the GPU. Materials do not own their
// textures in three.js, so the textures are released here as well.
import type { Material, Object3D, Texture, WebGLRenderer } from "three";

function texturesOf(material: Material): Texture[] {
  const found: Texture[] = [];
  for (const value of Object.values(material)) {
    if (value && (value as Texture).isTexture) found.push(value as Texture);
  }
  return found;
}

/** Disposes every geometry, material and texture below `root` (root included); `keep` is left alone. */
export function releaseTree(root: Object3D, keep: ReadonlySet<Texture> = new Set()): void {
  root.traverse((object) => {
    const holder = object as Object3D & { geometry?: { dispose(): void }; material?: Material | Material[] };
    holder.geometry?.dispose();
    const materials = Array.isArray(holder.material) ? holder.material : holder.material ? [holder.material] : [];
    for (const material of materials) {
      for (const texture of texturesOf(material)) if (!keep.has(texture)) texture.dispose();
      material.dispose();
    }
  });
}

/** Frees the renderer's GPU objects and gives its context back to the browser at once. */
export function releaseRenderer(renderer: WebGLRenderer): void {
  renderer.dispose();
  renderer.forceContextLoss();
}
