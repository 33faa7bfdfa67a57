// Hair: one shell over the scalp cut into clumps with pointed tips (fringe,
// sides, back), hanging straight below the head's widest line, plus the
// style's own pieces: face-framing locks, a bun with its tie, a hair clip.
import type { Part, Vec2, Vec3 } from "./geometry.ts";
import { add, clamp, cross, mix, normalize, scale, smoothstep } from "./geometry.ts";
import type { HeadFrame } from "./head.ts";
import { direction, headGrid, headTube, radialDistance } from "./head.ts";
import type { HairStyle } from "./shapes.ts";

export const HAIR_MATERIALS = { hair: "hair", accent: "hair_accent" } as const;

const COLS = 100;
const ROWS = 15;
/** columns crowd towards the front, where the fringe's tips need them */
const columnAzimuth = (c: number) => {
  const t = c / COLS;
  return -Math.PI + 2 * Math.PI * t + 0.5 * Math.sin(2 * Math.PI * t);
};
const SAMPLES = 40;
const GAP = 0.012;

interface Clump {
  /** the clump's own position, -1..1 across it */
  lambda: number;
  reach: number;
  tip: number;
  sweep: number;
  fringe: boolean;
}

/** Which clump an azimuth falls in, and the reach of its tip. */
function clumpAt(style: HairStyle, phi: number): Clump {
  const { fringe } = style;
  if (phi >= fringe.from && phi <= fringe.to) {
    const w = (fringe.to - fringe.from) / fringe.clumps;
    const k = Math.min(fringe.clumps - 1, Math.floor((phi - fringe.from) / w));
    const lambda = ((phi - fringe.from) / w - k) * 2 - 1;
    // clumps nearer the middle reach a little further down
    const centre = fringe.from + (k + 0.5) * w;
    const mid = 1 - 0.35 * Math.abs(centre / Math.max(Math.abs(fringe.from), Math.abs(fringe.to)));
    const reach = fringe.reach + fringe.slant * ((fringe.to - centre) / (fringe.to - fringe.from));
    return { lambda, reach, tip: fringe.tip * mid, sweep: fringe.sweep, fringe: true };
  }
  // the rest of the circle, from the fringe's left end round the back to its right end
  const start = fringe.to;
  const span = 2 * Math.PI - (fringe.to - fringe.from);
  const along = (((phi - start) % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI);
  const count = Math.max(4, Math.round(span / 0.36));
  const w = span / count;
  const k = Math.min(count - 1, Math.floor(along / w));
  const lambda = (along / w - k) * 2 - 1;
  const back = smoothstep(Math.PI * 0.5, Math.PI * 0.95, Math.abs(phi));
  return { lambda, reach: mix(style.sideReach, style.backReach, back), tip: 0.035, sweep: 0, fringe: false };
}

interface Column {
  /** local points from the crown to the tip, and their polar angles */
  points: Vec3[];
  thetas: number[];
}

/**
 * One column of the shell at azimuth φ: the scalp offset outwards, then kept
 * from narrowing below the widest point so the hair falls rather than hugging
 * the jaw; the tip turns in a little towards the head.
 */
function column(frame: HeadFrame, style: HairStyle, phi: number, sideScale: number): Column {
  const clump = clumpAt(style, phi);
  const bulge = 1 - clump.lambda * clump.lambda;
  const end = Math.PI * (clump.reach + clump.tip * Math.pow(1 - Math.abs(clump.lambda), 1.6));
  const thick = style.thickness * sideScale * (0.85 + 0.3 * bulge);
  const samples: { rho: number; y: number }[] = [];
  let widest = 0;
  for (let i = 0; i <= SAMPLES; i++) {
    const s = i / SAMPLES;
    const theta = end * s;
    const dir = direction(theta, phi);
    const r = radialDistance(frame.sdf, dir);
    const lift = 1 + style.lift * Math.pow(Math.max(0, Math.cos(phi)), 2) * Math.sin(Math.PI * Math.min(1, s * 1.1));
    const off = GAP + thick * lift * (1 - 0.7 * Math.pow(s, 2.2));
    const rho = (r + off) * Math.sin(theta);
    widest = Math.max(widest, rho);
    const curl = clump.fringe ? 0 : 0.45 * thick * smoothstep(0.8, 1, s);
    samples.push({ rho: Math.max(rho, widest - curl), y: (r + off) * Math.cos(theta) });
  }
  const points: Vec3[] = [];
  const thetas: number[] = [];
  for (let i = 0; i <= ROWS; i++) {
    const s = i / ROWS;
    thetas.push(end * s);
    const at = s * SAMPLES;
    const k = Math.min(SAMPLES - 1, Math.floor(at));
    const f = at - k;
    const rho = mix(samples[k].rho, samples[k + 1].rho, f);
    const y = mix(samples[k].y, samples[k + 1].y, f);
    const swept = phi + clump.sweep * s * s;
    points.push([rho * Math.sin(swept), y, rho * Math.cos(swept)]);
  }
  return { points, thetas };
}

/**
 * The shell, a column per azimuth. Its picture coordinates run round the head
 * across and by polar angle down, so the picture's bands lie level.
 */
function shell(part: Part, frame: HeadFrame, style: HairStyle): void {
  const columns: Column[] = [];
  for (let c = 0; c <= COLS; c++) {
    const phi = columnAzimuth(c);
    // tied-back and short styles lie flatter over the sides and back
    const flat = { bun: 0.45, short: 0.6, bob: 1 }[style.kind];
    const sides = mix(1, flat, smoothstep(0.9, 1.6, Math.abs(phi)));
    columns.push(column(frame, style, phi, sides));
  }
  headGrid(
    part,
    frame,
    columns.map((col) => col.points),
    true,
    (c, r) => [c / COLS, columns[c].thetas[r] / Math.PI],
  );
}

/** Picture coordinates for pieces other than the shell: the plain stretch below the highlight. */
const plainUv = (c: number, r: number): Vec2 => [(c % 8) / 8, 0.55 + 0.02 * r];

/** Scalp distance from the vertical axis at height y towards azimuth φ. */
function scalpRho(frame: HeadFrame, y: number, phi: number): number {
  const theta = Math.atan2(0.3, y);
  let best = 0;
  for (const t of [theta - 0.15, theta, theta + 0.15]) {
    const dir = direction(clamp(t, 0.01, Math.PI - 0.01), phi);
    const r = radialDistance(frame.sdf, dir);
    if (Math.abs(r * dir[1] - y) < 0.2) best = Math.max(best, r * Math.sin(t));
  }
  return best;
}

/** Two locks that frame the face, from the temples down past the cheeks. */
function locks(part: Part, frame: HeadFrame, style: HairStyle): void {
  const lock = style.locks;
  if (!lock) return;
  for (const side of [1, -1]) {
    const phi0 = side * 1.05;
    const y0 = 0.12;
    const y1 = Math.cos(Math.PI * lock.reach) * 0.45;
    const curve = (t: number): Vec3 => {
      const y = mix(y0, y1, t);
      const phi = phi0 - side * 0.14 * t;
      const rho = scalpRho(frame, y, phi) + GAP + 0.035 * Math.sin(Math.PI * Math.min(1, t * 1.3)) + 0.01;
      return [rho * Math.sin(phi), y, rho * Math.cos(phi)];
    };
    const outward = (t: number): Vec3 => {
      const p = curve(t);
      return normalize([p[0], 0, p[2]]);
    };
    headTube(part, frame, curve, outward, (t) => [0.02 * (1 - 0.7 * t), lock.width * (1 - 0.85 * Math.pow(t, 1.4)) * 0.5], 12, 8, plainUv);
  }
}

/** A low bun at the back of the head, twisted, with a tie where it meets the head. */
function bun(hair: Part, accent: Part, frame: HeadFrame): void {
  const centre: Vec3 = [0, -0.1, -0.5];
  const radius: Vec3 = [0.17, 0.14, 0.14];
  const grid: Vec3[][] = [];
  const segments = 22;
  const rows = 12;
  for (let s = 0; s <= segments; s++) {
    const a = (2 * Math.PI * s) / segments;
    const col: Vec3[] = [];
    for (let i = 0; i <= rows; i++) {
      const b = (Math.PI * i) / rows;
      const twist = 1 + 0.07 * Math.sin(3 * a + 5 * b) * Math.sin(b);
      // around the z axis (the bun points backwards), from its far side (b = 0) to the head
      col.push(add(centre, [radius[0] * Math.sin(b) * Math.cos(a) * twist, -radius[1] * Math.sin(b) * Math.sin(a) * twist, -radius[2] * Math.cos(b) * twist]));
    }
    grid.push(col);
  }
  headGrid(hair, frame, grid, true, plainUv);
  const tieCentre: Vec3 = [0, -0.1, -0.4];
  headTube(
    accent,
    frame,
    (t) => add(tieCentre, [0.12 * Math.cos(2 * Math.PI * t), 0.1 * Math.sin(2 * Math.PI * t), 0]),
    (t) => [Math.cos(2 * Math.PI * t), Math.sin(2 * Math.PI * t), 0],
    () => [0.02, 0.025],
    24,
    8,
  );
}

/** Two crossed pins on the fringe, on the avatar's left. */
function clip(accent: Part, frame: HeadFrame, style: HairStyle): void {
  const theta = Math.PI * 0.3;
  const phi = 0.78;
  const dir = direction(theta, phi);
  const surface = radialDistance(frame.sdf, dir) + GAP + style.thickness * 0.95;
  const centre = scale(dir, surface);
  const up = normalize(cross(dir, [0, 1, 0]));
  const along = normalize(cross(up, dir));
  for (const turn of [0.55, -0.55]) {
    const axis = normalize(add(scale(along, Math.cos(turn)), scale(up, Math.sin(turn))));
    headTube(
      accent,
      frame,
      (t) => add(centre, scale(axis, (t - 0.5) * 0.16)),
      () => dir,
      (t) => [0.011, 0.014 * Math.sqrt(Math.max(0.05, 1 - Math.pow(2 * t - 1, 8)))],
      6,
      8,
    );
  }
}

export function buildHair(parts: (material: string) => Part, frame: HeadFrame, style: HairStyle): void {
  const hair = parts(HAIR_MATERIALS.hair);
  shell(hair, frame, style);
  locks(hair, frame, style);
  if (style.kind === "bun") bun(hair, parts(HAIR_MATERIALS.accent), frame);
  if (style.kind === "bob") clip(parts(HAIR_MATERIALS.accent), frame, style);
}
