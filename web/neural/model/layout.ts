// Layout of the two-hemisphere shell: id hashing, node placement, shell
// shape, node colour and edge curves. Everything depends only on its inputs,
// so a node keeps its place across snapshots, replays and restarts.

import { KIND_REGION, REGIONS, isOneOf, NODE_KINDS, type RegionKey, type Rgb } from "../../lib/neural-graph/vocabulary";

export const SHELL_RADIUS = 96;
export const HEMISPHERE_HALF_GAP = 5;

export interface Sector {
  readonly az0: number;
  readonly az1: number;
  readonly el0: number;
  readonly el1: number;
}

export const REGION_SECTORS: Readonly<Record<Exclude<RegionKey, "core">, Sector>> = {
  knowledge: { az0: -0.55, az1: 0.55, el0: 0.25, el1: 1 },
  experience: { az0: 0.45, az1: 1.45, el0: 0.45, el1: 1 },
  skill: { az0: 1.25, az1: 2.25, el0: 0.25, el1: 0.95 },
  plugin: { az0: 2.05, az1: Math.PI - 0.35, el0: -0.2, el1: 0.8 },
  component: { az0: 0.35, az1: 1.55, el0: -1, el1: 0.1 },
  tool: { az0: -0.75, az1: 0.35, el0: -1, el1: 0 },
  agent: { az0: 1.55, az1: 2.85, el0: -1, el1: -0.05 },
  task: { az0: 2.35, az1: Math.PI + 0.55, el0: -1, el1: 0.35 },
};

export interface NodePosition {
  x: number;
  y: number;
  z: number;
  region: RegionKey;
  depth: number;
  phase: number;
}

/** FNV-1a over UTF-16 code units (not UTF-8 bytes). */
export function hashId(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

export function hslToRgb(h: number, s: number, l: number): Rgb {
  const a = s * Math.min(l, 1 - l);
  const f = (n: number) => {
    const k = (n + 12 * h) % 12;
    return l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [f(0), f(8), f(4)];
}

export function smoothMix(a: number, b: number, t: number): number {
  const c = Math.min(1, Math.max(0, t));
  return a + (b - a) * c * c * (3 - 2 * c);
}

export function gaussBump(v: number, centre: number, width: number, amplitude: number): number {
  const d = (v - centre) / width;
  return amplitude * Math.exp(-d * d);
}

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

export function kindRegion(kind: string): RegionKey {
  return isOneOf(NODE_KINDS, kind) ? KIND_REGION[kind] : "task";
}

export function nodeColor(kind: string, id: string): Rgb {
  const h = hashId(id);
  const lightness = clamp01(0.62 + ((h % 13) - 6) * 0.012);
  const saturation = clamp01(0.72 + (((h >>> 4) % 11) - 5) * 0.015);
  return hslToRgb(REGIONS[kindRegion(kind)].hue / 360, saturation, lightness);
}

/** Radius factor of the shell in the unit direction (x, y, z). */
export function shellRadiusFactor(x: number, y: number, z: number): number {
  const base = 1 / Math.sqrt((x * x) / 0.5476 + (y * y) / 0.6084 + z * z);
  const up = (y + 1) / 2;
  const front = (z + 1) / 2;
  const o = gaussBump(z, 0.72, 0.45, 0.1) * smoothMix(0.4, 1, up);
  const l = gaussBump(y, 0.85, 0.4, -0.05) * smoothMix(0.3, 1, front);
  const c = gaussBump(z, 0.15, 0.35, 0.09) * gaussBump(y, -0.45, 0.35, 1);
  const u = gaussBump(z, -0.85, 0.4, -0.12) * smoothMix(0.3, 1, up);
  const h = gaussBump(y, -1, 0.42, -0.14);
  const d = 1 + o + l + c + u + h;
  const f = 0.13 * smoothMix(0.35, 1, up);
  const m = gaussBump(x, 0, 0.1, f) * smoothMix(0.5, 1, Math.abs(z) < 0.85 ? 1 : 0.4);
  const g1 = gaussBump(z, 0.18, 0.09, 0.05) * smoothMix(0, 1, (y - 0.1) / 0.5) * (1 - gaussBump(Math.abs(x), 0.9, 0.3, 0.8));
  const g2 = gaussBump(y, -0.08, 0.08, 0.05) * gaussBump(z, 0.42, 0.3, 1) * (1 - gaussBump(x, 0.15, 0.25, 0.7));
  const p = m + g1 + g2;
  const v = gaussBump(z, -0.62, 0.3, 0.16) * gaussBump(y, -0.68, 0.26, 1) * (1 - gaussBump(x, 0.1, 0.3, 0.5));
  const b = gaussBump(y, -0.42, 0.07, 0.06) * gaussBump(z, -0.55, 0.35, 1);
  return base * Math.max(0.45, d - p - b + v);
}

const unitHash = (id: string, suffix: string) => (hashId(id + suffix) % 10007) / 10007;

export function nodePosition(node: { readonly id: string; readonly kind: string }): NodePosition {
  const region = kindRegion(node.kind);
  const h = hashId(node.id);
  if (region === "core") {
    const m = (h % 997) / 997;
    const w = ((h >>> 10) % 991) / 991;
    return {
      x: (h % 2 === 1 ? 1 : -1) * (HEMISPHERE_HALF_GAP * 0.45 + m * 2.5),
      y: 4 + w * 7,
      z: (((h >>> 20) % 99) / 99 - 0.5) * 14,
      region,
      depth: 0.3,
      phase: m * 2 * Math.PI,
    };
  }
  const sector = REGION_SECTORS[region];
  const side = unitHash(node.id, "#side") < 0.5 ? 1 : -1;
  const az = sector.az0 + (sector.az1 - sector.az0) * unitHash(node.id, "#az");
  const e = Math.min(1, Math.max(-1, sector.el0 + (sector.el1 - sector.el0) * unitHash(node.id, "#el")));
  const c = Math.sqrt(1 - e * e);
  const X = Math.max(0.08, Math.abs(Math.sin(az)) * c);
  const Y = e;
  const Z = Math.cos(az) * c;
  const n = Math.sqrt(X * X + Y * Y + Z * Z) || 1;
  const radius = shellRadiusFactor(X / n, Y / n, Z / n) * SHELL_RADIUS;
  const rDepth = unitHash(node.id, "#depth");
  const depth = rDepth < 0.55 ? 0.72 + (rDepth / 0.55) * 0.26 : 0.3 + ((rDepth - 0.55) / 0.45) * 0.42;
  const rho = radius * depth;
  return {
    x: side * ((X / n) * rho + HEMISPHERE_HALF_GAP),
    y: (Y / n) * rho,
    z: (Z / n) * rho,
    region,
    depth,
    phase: az,
  };
}

export type Point3 = readonly [number, number, number];

/** Quadratic Bézier from a to b, bowed towards the centre. */
export function edgeCurve(a: Point3, b: Point3, segments = 6, seed = 0): Float32Array {
  const control = [0, 1, 2].map((i) => ((a[i] + b[i]) / 2) * 0.42);
  if (seed !== 0) {
    control[0] += Math.sin(0.11 * seed) * 7;
    control[1] += Math.sin(0.07 * seed + 1.3) * 6;
    control[2] += Math.sin(0.13 * seed + 2.7) * 7;
  }
  const out = new Float32Array(3 * (segments + 1));
  for (let i = 0; i <= segments; i++) {
    const t = i / segments;
    const wa = (1 - t) * (1 - t);
    const wc = 2 * (1 - t) * t;
    const wb = t * t;
    for (let k = 0; k < 3; k++) out[3 * i + k] = wa * a[k] + wc * control[k] + wb * b[k];
  }
  return out;
}
