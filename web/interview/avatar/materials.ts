// The stage shows the models lit physically: each toon material becomes a
// standard one with the same name, colour and pictures.
import { MToonMaterial } from "@pixiv/three-vrm";
import * as THREE from "three";

export function toPbr(material: MToonMaterial): THREE.MeshStandardMaterial {
  const pbr = new THREE.MeshStandardMaterial({
    name: material.name,
    map: material.map,
    color: material.color ?? new THREE.Color(1, 1, 1),
    normalMap: material.normalMap,
    emissive: material.emissive ?? new THREE.Color(0, 0, 0),
    emissiveMap: material.emissiveMap,
    emissiveIntensity: material.emissiveIntensity ?? 1,
    transparent: material.transparent,
    opacity: 1,
    alphaTest: 0,
    side: material.side ?? THREE.FrontSide,
    roughness: 0.72,
    metalness: 0,
  });
  if (material.normalScale) pbr.normalScale.copy(material.normalScale);
  else pbr.normalScale.set(1, 1);
  return pbr;
}

/** The textures a material holds. */
export function texturesOf(material: THREE.Material): Set<THREE.Texture> {
  const found = new Set<THREE.Texture>();
  for (const value of Object.values(material as unknown as Record<string, unknown>)) if (value instanceof THREE.Texture) found.add(value);
  return found;
}

/**
 * Replaces the toon materials of every mesh under `root`; a material that
 * cannot be converted stays. The replaced ones are disposed with the pictures
 * only they held.
 */
export function convertToonMaterials(root: THREE.Object3D, warn: (text: string) => void): void {
  const converted = new Map<THREE.Material, THREE.Material>();
  const convert = (m: THREE.Material): THREE.Material => {
    if (!(m instanceof MToonMaterial)) return m;
    const known = converted.get(m);
    if (known) return known;
    try {
      const pbr = toPbr(m);
      converted.set(m, pbr);
      return pbr;
    } catch {
      warn("MToon→PBR 转换失败（保留原材质）");
      converted.set(m, m);
      return m;
    }
  };
  root.traverse((object) => {
    const mesh = object as THREE.Mesh;
    if (!mesh.isMesh) return;
    mesh.material = Array.isArray(mesh.material) ? mesh.material.map(convert) : convert(mesh.material);
  });
  const kept = new Set<THREE.Texture>();
  for (const fresh of converted.values()) for (const t of texturesOf(fresh)) kept.add(t);
  for (const [old, fresh] of converted) {
    if (old === fresh) continue;
    for (const t of texturesOf(old)) if (!kept.has(t)) t.dispose();
    old.dispose();
  }
}
