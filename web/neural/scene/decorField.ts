// The decorative neuron field inside the shells: eight clusters of neurons,
// dendrite strokes from the outer ones and 64 fibre bundles between clusters.
// Made from string hashes alone, so every start draws exactly the same field.

import { HEMISPHERE_HALF_GAP, SHELL_RADIUS, hashId, shellRadiusFactor } from "../model/layout";
import { REGIONS, type RegionKey } from "../../lib/neural-graph/vocabulary";

type Vec3 = [number, number, number];

interface Cluster {
  region: RegionKey;
  dir: Vec3;
  sigma: number;
}

export const DECOR_CLUSTERS: readonly Cluster[] = [
  { region: "knowledge", dir: [0.55, 0.55, 0.62], sigma: 0.24 },
  { region: "experience", dir: [0.32, 0.78, 0.2], sigma: 0.26 },
  { region: "skill", dir: [0.52, 0.66, -0.5], sigma: 0.23 },
  { region: "plugin", dir: [0.62, 0.24, -0.78], sigma: 0.2 },
  { region: "component", dir: [0.82, 0.12, 0.42], sigma: 0.22 },
  { region: "tool", dir: [0.58, -0.18, 0.75], sigma: 0.2 },
  { region: "agent", dir: [0.72, -0.2, -0.4], sigma: 0.22 },
  { region: "task", dir: [0.52, -0.3, -0.6], sigma: 0.2 },
];

const NEURONS_PER_CLUSTER = 1000;
const MAX_TRIES = 6000;
const OUTER_RATE = 0.62;
const DENDRITE_RATE = 0.62;
const BUNDLES = 64;
const BUNDLE_SEGMENTS = 6;
/** Neurons stay out of this band around the midline plane. */
export const MIDLINE_BAND = 20;

export interface DecorField {
  /** Per neuron: position (3), colour (3), seed (1). */
  neuronPositions: Float32Array;
  neuronColors: Float32Array;
  neuronSeeds: Float32Array;
  /** Per fibre segment: two vertices of position and colour. */
  fibrePositions: Float32Array;
  fibreColors: Float32Array;
  neuronsPerCluster: number[];
}

const U = (s: string, m: number) => (hashId(s) % m) / m;
const H = hashId;

function unit(v: Vec3): Vec3 {
  const len = Math.hypot(v[0], v[1], v[2]) || 1;
  return [v[0] / len, v[1] / len, v[2] / len];
}

const shape = (u: Vec3) => shellRadiusFactor(u[0], u[1], u[2]);

function hemispherePoint(dir: Vec3, scale: number, side: number): Vec3 {
  const u = unit(dir);
  const c = shape(u) * SHELL_RADIUS * scale;
  return [side * (u[0] * c + HEMISPHERE_HALF_GAP), u[1] * c, u[2] * c];
}

export function insideShell([x, y, z]: Vec3): boolean {
  if (Math.abs(x) < MIDLINE_BAND) return false;
  const a = Math.abs(x) - HEMISPHERE_HALF_GAP;
  const r = Math.hypot(a, y, z) || 1;
  return r <= 1.02 * SHELL_RADIUS * shape([a / r, y / r, z / r]);
}

function clampIntoShell([x, y, z]: Vec3): Vec3 {
  const side = x >= 0 ? 1 : -1;
  const a = Math.abs(x) - HEMISPHERE_HALF_GAP;
  const r = Math.hypot(a, y, z) || 1;
  const R = SHELL_RADIUS * shape([a / r, y / r, z / r]);
  if (r <= 0.94 * R) return [x, y, z];
  const k = (0.93 * R) / r;
  return [side * (a * k + HEMISPHERE_HALF_GAP), y * k, z * k];
}

const scaled = (c: readonly number[], k: number): Vec3 => [c[0] * k, c[1] * k, c[2] * k];

class Segments {
  positions: number[] = [];
  colors: number[] = [];
  add(a: Vec3, b: Vec3, ca: Vec3, cb: Vec3): void {
    this.positions.push(...a, ...b);
    this.colors.push(...ca, ...cb);
  }
}

function neurons(positions: number[], colors: number[], seeds: number[], anchors: Vec3[][], counts: number[]): void {
  DECOR_CLUSTERS.forEach((cluster, o) => {
    const colour = REGIONS[cluster.region].rgb;
    const own: Vec3[] = [];
    let accepted = 0;
    let tries = 0;
    while (accepted < NEURONS_PER_CLUSTER && tries < MAX_TRIES) {
      tries += 1;
      const d = o * 100003 + accepted * 7 + tries;
      const g = `g${d}`;
      const dir: Vec3 = [
        cluster.dir[0] + 2 * cluster.sigma * (U(`${g}x`, 1000) - 0.5),
        cluster.dir[1] + 2 * cluster.sigma * (U(`${g}y`, 1000) - 0.5),
        cluster.dir[2] + 2 * cluster.sigma * (U(`${g}z`, 1000) - 0.5),
      ];
      const outer = U(`${g}s`, 10007) < OUTER_RATE;
      const scale = outer ? 0.82 + 0.15 * U(`${g}d`, 100) : 0.42 + 0.34 * U(`${g}d`, 100);
      const side = H(`${g}side`) % 2 === 1 ? 1 : -1;
      const p = hemispherePoint(dir, scale, side);
      if (!insideShell(p)) continue;
      accepted += 1;
      const k = (outer ? 0.5 : 0.26) * (0.8 + 0.35 * U(`${g}t`, 100));
      positions.push(...p);
      colors.push(...scaled(colour, k));
      seeds.push(U(`${g}seed`, 977));
      if (outer) own.push(p);
    }
    anchors.push(own);
    counts.push(accepted);
  });
}

function dendrites(out: Segments, anchors: Vec3[][]): void {
  anchors.forEach((list, l) => {
    const c = scaled(REGIONS[DECOR_CLUSTERS[l].region].rgb, 0.4);
    list.forEach((anchor, i) => {
      const key = `${l}-${i}`;
      if (U(`d${key}`, 1000) > DENDRITE_RATE) return;
      let v = unit([U(`dx${key}`, 1000) - 0.5, U(`dy${key}`, 1000) - 0.5, U(`dz${key}`, 1000) - 0.5]);
      let p = anchor;
      const steps = 2 + (H(`dn${key}`) % 2);
      for (let b = 0; b < steps; b++) {
        const kb = `${key}-${b}`;
        v = unit([v[0] + 0.9 * (U(`tx${kb}`, 1000) - 0.5), v[1] + 0.9 * (U(`ty${kb}`, 1000) - 0.5), v[2] + 0.9 * (U(`tz${kb}`, 1000) - 0.5)]);
        const L = 5 + (H(`tl${kb}`) % 70) / 10;
        const w = clampIntoShell([p[0] + v[0] * L, p[1] + v[1] * L, p[2] + v[2] * L]);
        const fade = 1 - 0.22 * b;
        out.add(p, w, scaled(c, fade), scaled(c, fade * 0.8));
        if (b === 0 && H(`fb${key}`) % 100 < 24) {
          const f = unit([0.7 * v[0] + 0.7 * v[2], v[1], 0.7 * v[2] - 0.7 * v[0]]);
          const q = clampIntoShell([w[0] + f[0] * 0.7 * L, w[1] + f[1] * 0.7 * L, w[2] + f[2] * 0.7 * L]);
          out.add(w, q, scaled(c, 0.7), scaled(c, 0.55));
        }
        p = w;
      }
    });
  });
}

function bundleEnd(q: number, o: number, side?: number): Vec3 {
  const s = side ?? (H(`ms${q}${o}`) % 2 === 1 ? 1 : -1);
  return hemispherePoint(DECOR_CLUSTERS[q].dir, 0.55 + (H(`mc${q}${o}`) % 30) / 100, s);
}

function bundles(out: Segments): void {
  for (let o = 0; o < BUNDLES; o++) {
    const a = o % 8;
    let e = (3 * o + 1) % 8;
    if (e === a) e = (a + 4) % 8;
    const S = bundleEnd(a, o);
    const s = S[0] >= 0 ? 1 : -1;
    const E: Vec3 = H(`mb${o}`) % 3 === 0 ? [s * 7, 6, ((H(`mbz${o}`) % 40) - 20) / 4] : bundleEnd(e, o, s);
    const M: Vec3 = [(S[0] + E[0]) / 2, (S[1] + E[1]) / 2, (S[2] + E[2]) / 2];
    const k = Math.max(24 / (Math.hypot(...M) || 1), 0.5);
    const j1 = (H(`mbj${o}`) % 628) / 100;
    const j2 = (H(`mbj2${o}`) % 628) / 100;
    const j3 = (H(`mbj3${o}`) % 628) / 100;
    const C: Vec3 = [M[0] * k + 10 * Math.sin(j1), M[1] * k + 9 * Math.sin(j2 + 1.5), M[2] * k + 10 * Math.sin(j3 + 3.1)];
    const ca = REGIONS[DECOR_CLUSTERS[a].region].rgb;
    const ce = REGIONS[DECOR_CLUSTERS[e].region].rgb;
    const at = (t: number): Vec3 => {
      const wa = (1 - t) * (1 - t);
      const wc = 2 * (1 - t) * t;
      const wb = t * t;
      return [0, 1, 2].map((i) => wa * S[i] + wc * C[i] + wb * E[i]) as Vec3;
    };
    const colourAt = (t: number): Vec3 => [0, 1, 2].map((i) => (ca[i] + (ce[i] - ca[i]) * t) * 0.3) as Vec3;
    for (let T = 0; T < BUNDLE_SEGMENTS; T++) {
      const t0 = T / BUNDLE_SEGMENTS;
      const t1 = (T + 1) / BUNDLE_SEGMENTS;
      out.add(at(t0), at(t1), colourAt(t0), colourAt(t1));
    }
  }
}

export function buildDecorField(): DecorField {
  const positions: number[] = [];
  const colors: number[] = [];
  const seeds: number[] = [];
  const anchors: Vec3[][] = [];
  const counts: number[] = [];
  neurons(positions, colors, seeds, anchors, counts);
  const fibres = new Segments();
  dendrites(fibres, anchors);
  bundles(fibres);
  return {
    neuronPositions: new Float32Array(positions),
    neuronColors: new Float32Array(colors),
    neuronSeeds: new Float32Array(seeds),
    fibrePositions: new Float32Array(fibres.positions),
    fibreColors: new Float32Array(fibres.colors),
    neuronsPerCluster: counts,
  };
}

let cached: DecorField | undefined;

/** The field never changes, so it is generated once per page and shared by every build. */
export function decorField(): DecorField {
  cached ??= buildDecorField();
  return cached;
}
