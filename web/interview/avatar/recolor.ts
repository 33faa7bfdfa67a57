// Outfit recolouring: tints the saturated parts of a built-in model's garment
// picture toward a hue, leaving grey details (shirt, stitching) as they are.
import * as THREE from "three";

export interface RecolorRule {
  /** the material name the rule applies to */
  material: string;
  /** degrees */
  hue: number;
  sat: number;
  /** saturation at and below which a pixel stays */
  sMin: number;
  /** saturation range over which the tint fades in */
  feather: number;
  /** value multiplier of tinted pixels */
  vMul: number;
}

export const OUTFIT_RULES: Readonly<Record<string, readonly RecolorRule[]>> = {
  velka: [{ material: "outfit_top", hue: 220, sat: 0.48, sMin: 0.2, feather: 0.12, vMul: 0.92 }],
  tovan: [{ material: "outfit_top", hue: 220, sat: 0.3, sMin: 0.15, feather: 0.12, vMul: 0.82 }],
  brisna: [{ material: "outfit", hue: 215, sat: 0.42, sMin: 0.16, feather: 0.08, vMul: 0.9 }],
};

/** The rule's hue at full value, channels in 0..1. */
export function targetColour(rule: Pick<RecolorRule, "hue" | "sat">): [number, number, number] {
  const h = (((rule.hue % 360) + 360) % 360) / 60;
  const i = Math.floor(h) % 6;
  const f = h - Math.floor(h);
  const s = 1 - rule.sat;
  const a = 1 - rule.sat * f;
  const o = 1 - rule.sat * (1 - f);
  const sectors: [number, number, number][] = [
    [1, o, s],
    [a, 1, s],
    [s, 1, o],
    [s, a, 1],
    [o, s, 1],
    [1, s, a],
  ];
  return sectors[i];
}

/** Recolours RGBA bytes in place; alpha is untouched. */
export function recolorPixels(pixels: Uint8ClampedArray | Uint8Array, rule: RecolorRule): void {
  const target = targetColour(rule);
  const feather = rule.feather > 0 ? rule.feather : 0.000001;
  for (let i = 0; i + 3 < pixels.length; i += 4) {
    const r = pixels[i] / 255;
    const g = pixels[i + 1] / 255;
    const b = pixels[i + 2] / 255;
    const max = Math.max(r, g, b);
    const min = Math.min(r, g, b);
    const saturation = max === 0 ? 0 : (max - min) / max;
    const w = Math.min(1, Math.max(0, (saturation - rule.sMin) / feather));
    if (w === 0) continue;
    const v = Math.min(1, max * rule.vMul);
    pixels[i] = Math.round((r * (1 - w) + target[0] * v * w) * 255);
    pixels[i + 1] = Math.round((g * (1 - w) + target[1] * v * w) * 255);
    pixels[i + 2] = Math.round((b * (1 - w) + target[2] * v * w) * 255);
  }
}

type Picture = CanvasImageSource & { width: number; height: number };

/** A canvas texture of the picture recoloured by the rule, set up like the texture it replaces. */
function recoloredTexture(old: THREE.Texture, rule: RecolorRule): THREE.CanvasTexture {
  const image = old.image as Picture;
  const canvas = document.createElement("canvas");
  canvas.width = image.width;
  canvas.height = image.height;
  const g = canvas.getContext("2d", { willReadFrequently: true });
  if (!g) throw new Error("2D canvas 不可用");
  g.drawImage(image, 0, 0);
  const data = g.getImageData(0, 0, canvas.width, canvas.height);
  recolorPixels(data.data, rule);
  g.putImageData(data, 0, 0);
  const texture = new THREE.CanvasTexture(canvas);
  texture.flipY = old.flipY;
  texture.colorSpace = old.colorSpace;
  texture.wrapS = old.wrapS;
  texture.wrapT = old.wrapT;
  texture.name = old.name;
  return texture;
}

/** Points every parameter of the material that held `old` at `fresh`. */
function swapTexture(material: THREE.Material, old: THREE.Texture, fresh: THREE.Texture): void {
  const record = material as unknown as Record<string, unknown>;
  for (const key of Object.keys(record)) if (record[key] === old) record[key] = fresh;
  // toon materials keep their pictures as shader uniforms as well
  const uniforms = (material as { uniforms?: Record<string, { value: unknown }> }).uniforms;
  if (uniforms) for (const u of Object.values(uniforms)) if (u?.value === old) u.value = fresh;
  material.needsUpdate = true;
}

const hasImage = (t: unknown): t is THREE.Texture => t instanceof THREE.Texture && !!t.image;

function recolorMaterial(material: THREE.Material, rule: RecolorRule): void {
  const base = (material as { map?: THREE.Texture | null }).map;
  if (!hasImage(base)) return;
  try {
    const fresh = recoloredTexture(base, rule);
    const shade = (material as { shadeMultiplyTexture?: THREE.Texture | null }).shadeMultiplyTexture;
    if (hasImage(shade) && shade !== base) {
      try {
        const freshShade = recoloredTexture(shade, rule);
        swapTexture(material, shade, freshShade);
        shade.dispose();
      } catch (err) {
        console.warn("[dress-code] shade 贴图重着色失败（保留原样）:", material.name, (err as Error).message);
      }
    }
    swapTexture(material, base, fresh);
    base.dispose();
  } catch (err) {
    console.warn("[dress-code] 材质重着色失败（保留原样）:", material.name, (err as Error).message);
  }
}

/** Applies the persona's rules to the materials of every mesh under `scene`, each material once. */
export function recolorOutfit(scene: THREE.Object3D, personaId?: string | null): void {
  const rules = personaId && Object.hasOwn(OUTFIT_RULES, personaId) ? OUTFIT_RULES[personaId] : undefined;
  if (!rules) return;
  const done = new Set<THREE.Material>();
  scene.traverse((object) => {
    const mesh = object as THREE.Mesh;
    if (!mesh.isMesh) return;
    for (const material of Array.isArray(mesh.material) ? mesh.material : [mesh.material]) {
      if (done.has(material)) continue;
      const rule = rules.find((r) => r.material === material.name);
      if (!rule) continue;
      done.add(material);
      recolorMaterial(material, rule);
    }
  });
}
