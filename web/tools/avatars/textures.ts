// The pictures the avatars wear: the outfit (torso and sleeves of one
// garment, saturated cloth with low-saturation details the recolouring keeps),
// the face (skin with blush) and the iris. Painted per pixel; edges are
// softened over a pixel by the shapes themselves.
import { OUTFIT_ATLAS } from "./body.ts";
import { clamp, mix, smoothstep } from "./geometry.ts";
import type { Outfit, Palette } from "./shapes.ts";
import type { RgbImage } from "./png.ts";

export type Rgb = [number, number, number];

/** "#rrggbb" → sRGB components 0..1 */
export function hex(colour: string): Rgb {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
  if (!m) throw new Error(`colour ${colour}`);
  return [parseInt(m[1], 16) / 255, parseInt(m[2], 16) / 255, parseInt(m[3], 16) / 255];
}

const blend = (a: Rgb, b: Rgb, t: number): Rgb => (t <= 0 ? a : [mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t)]);
const shade = (c: Rgb, k: number): Rgb => [c[0] * k, c[1] * k, c[2] * k];

function paint(width: number, height: number, at: (u: number, v: number, px: number) => Rgb): RgbImage {
  const pixels = new Uint8Array(width * height * 3);
  const px = 1 / width;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const c = at((x + 0.5) / width, (y + 0.5) / height, px);
      for (let k = 0; k < 3; k++) pixels[(y * width + x) * 3 + k] = Math.round(clamp(c[k], 0, 1) * 255);
    }
  }
  return { width, height, pixels };
}

/** 1 inside a line of half width w round a distance d, softened by a pixel. */
const line = (d: number, w: number, px: number) => (Math.abs(d) > w + px ? 0 : 1 - smoothstep(w, w + px, Math.abs(d)));

interface Cloth {
  fabric: Rgb;
  dark: Rgb;
  inner: Rgb;
  trim: Rgb;
}

/** Torso picture at (du, h): du the part of the girth from the front middle (-0.5..0.5), h from the hem (0) to the neck (1). */
function torso(outfit: Outfit, c: Cloth, du: number, h: number, px: number): Rgb {
  if (outfit.pattern === "hoodie") return hoodie(c, du, h, px);
  // a V opening over the shirt, deeper for a suit
  const vBottom = outfit.pattern === "suit" ? 0.47 : 0.54;
  const open = 0.09 * Math.pow(smoothstep(vBottom, 1.02, h), 0.8);
  const jacketColour = jacket(outfit, c, du, h, px, open, vBottom);
  const inside = 1 - smoothstep(open - px, open + px, Math.abs(du));
  return inside > 0 ? blend(jacketColour, shirt(outfit, c, du, h, px), inside) : jacketColour;
}

/** Knit with a rib at the hem and the neck, drawstrings, a pouch pocket and a star on the chest. */
function hoodie(c: Cloth, du: number, h: number, px: number): Rgb {
  const a = Math.abs(du);
  const rib = Math.sin(du * 256 * Math.PI * 0.45);
  if (h > 0.955) return shade(c.trim, 0.96 + 0.03 * rib);
  if (h < 0.06) return shade(c.fabric, 0.9 + 0.03 * rib);
  let colour = shade(c.fabric, 1 + 0.015 * rib);
  for (const s of a < 0.04 ? [-0.022, 0.022] : []) {
    if (h > 0.72 && h < 0.955) colour = blend(colour, c.trim, line(du - s, 0.0035, px));
    const tip = Math.hypot((du - s) / 0.006, (h - 0.715) / 0.012);
    colour = blend(colour, c.trim, 1 - smoothstep(1, 1.3, tip));
  }
  const top = 0.33;
  const bottom = 0.09;
  const halfW = mix(0.13, 0.1, clamp((h - bottom) / (top - bottom), 0, 1));
  if (h > bottom - px && h < top + px && a < halfW + px) {
    colour = blend(colour, c.dark, line(a - halfW, 0.003, px) * 0.9);
    if (a < halfW) {
      colour = blend(colour, c.dark, line(h - top, 0.004, px) * 0.9);
      colour = blend(colour, c.dark, line(h - bottom, 0.004, px) * 0.5);
    }
  }
  const sx = (du - 0.075) / 0.03;
  const sy = (h - 0.74) / 0.045;
  if (Math.abs(sx) > 1.2 || Math.abs(sy) > 1.2) return colour;
  const star = 0.55 + 0.45 * Math.cos(5 * Math.atan2(sy, sx));
  return blend(colour, c.trim, 1 - smoothstep(star, star + 0.12, Math.hypot(sx, sy)));
}

/** Twill cloth with lapels along the opening, a closing line, buttons and pocket flaps. */
function jacket(outfit: Outfit, c: Cloth, du: number, h: number, px: number, open: number, vBottom: number): Rgb {
  const a = Math.abs(du);
  let colour = shade(c.fabric, 1 + 0.02 * Math.sin((du * 256 + h * 180) * Math.PI * 0.5));
  const lapel = 0.035 * smoothstep(vBottom - 0.06, vBottom + 0.25, h);
  colour = shade(colour, 1 + 0.06 * (1 - smoothstep(open + lapel - px, open + lapel + px, a)));
  colour = blend(colour, c.dark, line(a - open - lapel, 0.0022, px) * smoothstep(vBottom - 0.04, vBottom + 0.04, h));
  colour = blend(colour, c.dark, line(a - open, 0.0025, px));
  if (h < vBottom) colour = blend(colour, c.dark, line(du + 0.004, 0.0022, px));
  for (const b of a < 0.03 ? (outfit.pattern === "suit" ? [0.36] : [0.42, 0.28]) : []) {
    const r = Math.hypot((du - 0.012) / 0.011, (h - b) / 0.017);
    colour = blend(colour, shade(c.trim, 0.55), 1 - smoothstep(0.8, 1.05, r));
    colour = blend(colour, shade(c.trim, 0.85), (1 - smoothstep(0.2, 0.45, Math.hypot((du - 0.009) / 0.011, (h - b - 0.004) / 0.017))) * 0.6);
  }
  if (a > 0.08 && a < 0.15) colour = blend(colour, c.dark, line(h - 0.16 - (a - 0.08) * 0.15, 0.0035, px));
  return h < 0.025 ? shade(colour, 0.9) : colour;
}

/** What shows in the opening: a shirt with a tie (suit) or a blouse with small buttons. */
function shirt(outfit: Outfit, c: Cloth, du: number, h: number, px: number): Rgb {
  const a = Math.abs(du);
  let colour = shade(c.inner, 0.98 + 0.02 * Math.sin(du * 900));
  if (outfit.pattern === "suit") {
    const knot = h > 0.9;
    const half = knot ? 0.017 : 0.011 + 0.012 * clamp((0.9 - h) / 0.45, 0, 1);
    const stripe = 1 + 0.09 * (1 + Math.sin((du * 300 + h * 300) * Math.PI * 0.25));
    const tie = shade(c.trim, stripe * (knot ? 1.08 : 1));
    colour = blend(colour, tie, 1 - smoothstep(half - px, half + px, a));
    return blend(colour, shade(c.trim, 0.7), line(h - 0.9, 0.003, px) * (1 - smoothstep(0.017 - px, 0.017 + px, a)));
  }
  for (const b of [0.62, 0.74, 0.86]) colour = blend(colour, shade(c.inner, 0.82), 1 - smoothstep(0.6, 1, Math.hypot(du / 0.005, (h - b) / 0.009)));
  return colour;
}

function sleeve(outfit: Outfit, c: Cloth, u: number, s: number, px: number): Rgb {
  if (outfit.pattern === "hoodie") {
    const rib = Math.sin(u * 256 * Math.PI * 0.45);
    return shade(c.fabric, s > 0.9 ? 0.9 + 0.03 * rib : 1 + 0.015 * rib);
  }
  let colour = shade(c.fabric, 1 + 0.02 * Math.sin((u * 256 + s * 90) * Math.PI * 0.5));
  colour = blend(colour, c.dark, line(s - 0.9, 0.01, px * 4));
  // cuff buttons on the underside of the wrist
  for (const b of [0.94, 0.97]) colour = blend(colour, shade(c.trim, 0.55), 1 - smoothstep(0.6, 1, Math.hypot((u - 0.5) / 0.02, (s - b) / 0.012)));
  return colour;
}

export function outfitPicture(outfit: Outfit): RgbImage {
  const c: Cloth = { fabric: hex(outfit.fabric), dark: hex(outfit.fabricShade), inner: hex(outfit.inner), trim: hex(outfit.trim) };
  const [t0, t1] = OUTFIT_ATLAS.torso;
  const [s0, s1] = OUTFIT_ATLAS.sleeve;
  return paint(256, 256, (u, v, px) => {
    if (v <= t1) return torso(outfit, c, u - 0.5, (v - t0) / (t1 - t0), px);
    if (v >= s0 && v <= s1) return sleeve(outfit, c, u, (v - s0) / (s1 - s0), px);
    if (v > s1) return c.trim;
    return c.fabric;
  });
}

/** Skin with blush on the cheeks, in the head's azimuth-height coordinates. */
export function facePicture(palette: Palette, blushStrength: number): RgbImage {
  const skin = hex(palette.skin);
  const blush = hex(palette.blush);
  return paint(128, 64, (u, v) => {
    let w = 0;
    for (const side of [-1, 1]) {
      const d = Math.hypot((u - 0.5 - side * 0.085) / 0.04, (v - 0.35) / 0.055);
      w = Math.max(w, Math.exp(-d * d));
    }
    return blend(skin, blush, blushStrength * w);
  });
}

/** Iris: deep at the top, light at the bottom, a dark rim, the pupil and two highlights. */
export function irisPicture(palette: Palette): RgbImage {
  const light = hex(palette.iris);
  const deep = hex(palette.irisDeep);
  return paint(64, 64, (u, v) => {
    const x = u * 2 - 1;
    const y = v * 2 - 1;
    const r = Math.hypot(x, y);
    let c = blend(deep, blend(light, [1, 1, 1], 0.25), smoothstep(-0.9, 0.8, y));
    c = blend(c, deep, smoothstep(0.78, 0.95, r));
    c = blend(c, shade(deep, 0.6), 1 - smoothstep(0.3, 0.38, Math.hypot(x, y * 0.9)));
    c = blend(c, [1, 1, 1], 1 - smoothstep(0.16, 0.2, Math.hypot(x + 0.3, y + 0.36)));
    c = blend(c, [1, 1, 1], (1 - smoothstep(0.07, 0.1, Math.hypot(x - 0.34, y - 0.4))) * 0.85);
    return c;
  });
}

/**
 * Hair, round the head across and by polar angle down: fine strands, a
 * highlight ring with a ragged edge a third of the way down, darker ends.
 */
export function hairPicture(palette: Palette): RgbImage {
  const base = hex(palette.hair);
  const light = hex(palette.hairLight);
  const dark = hex(palette.hairShade);
  return paint(128, 128, (u, v) => {
    const strands = 1 + 0.05 * Math.sin(u * Math.PI * 2 * 48) + 0.03 * Math.sin(u * Math.PI * 2 * 17 + 1);
    let c = shade(base, strands);
    const ring = 0.3 + 0.007 * Math.sin(u * Math.PI * 2 * 14) + 0.006 * Math.sin(u * Math.PI * 2 * 5);
    const d = Math.abs(v - ring) / 0.04;
    c = blend(c, light, 0.5 * (1 - smoothstep(0.2, 1, d)));
    return blend(c, dark, 0.35 * smoothstep(0.45, 0.85, v));
  });
}
