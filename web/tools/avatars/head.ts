// The head as a signed distance field in head units (chin to crown = 1,
// origin half-way up, +z forward): a smooth union of ellipsoids. The skin mesh
// samples it along rays from the origin; face features are projected onto it.
import type { MeshDraft, Part, Vec2, Vec3 } from "./geometry.ts";
import { add, clamp, cross, normalize, scale, sub, surfaceGrid } from "./geometry.ts";
import type { Persona } from "./shapes.ts";

interface Ellipsoid {
  c: Vec3;
  r: Vec3;
}

/** Approximate distance to an ellipsoid (exact on its surface, which is what the sampling needs). */
function sdEllipsoid(p: Vec3, { c, r }: Ellipsoid): number {
  const qx = (p[0] - c[0]) / r[0];
  const qy = (p[1] - c[1]) / r[1];
  const qz = (p[2] - c[2]) / r[2];
  const k0 = Math.sqrt(qx * qx + qy * qy + qz * qz);
  const k1 = Math.sqrt((qx * qx) / (r[0] * r[0]) + (qy * qy) / (r[1] * r[1]) + (qz * qz) / (r[2] * r[2]));
  return k1 > 1e-12 ? (k0 * (k0 - 1)) / k1 : -Math.min(r[0], r[1], r[2]);
}

function smin(a: number, b: number, k: number): number {
  const h = Math.max(k - Math.abs(a - b), 0) / k;
  return Math.min(a, b) - h * h * k * 0.25;
}

/** The placement of the head in the avatar: world = centre + local × size. */
export interface HeadFrame {
  centre: Vec3;
  size: number;
  sdf: (p: Vec3) => number;
  masculine: boolean;
}

export function headFrame(persona: Persona): HeadFrame {
  const { body, face } = persona;
  const size = body.head;
  const chin = body.height - size;
  const centre: Vec3 = [0, chin + 0.5 * size, body.joints.neckZ + 0.012];
  const { masculine } = face;
  const cranium: Ellipsoid = { c: [0, 0.1, -0.03], r: [masculine ? 0.35 : 0.345, 0.4, 0.405] };
  // the face sits forward, so the jaw line runs from under the ear to the chin
  const mid: Ellipsoid = { c: [0, -0.11, 0.1], r: [masculine ? 0.3 : 0.29, 0.35, 0.25] };
  const chinShape: Ellipsoid = { c: [0, -0.39, 0.16], r: [masculine ? 0.15 : 0.115, 0.11, 0.115] };
  const cheeks: Ellipsoid[] = [1, -1].map((s) => ({ c: [s * 0.16, -0.15, 0.15], r: [0.15, 0.15, 0.15] }));
  const nose: Ellipsoid = { c: [0, -0.15, 0.33], r: [0.035, masculine ? 0.085 : 0.07, 0.05] };
  const sdf = (p: Vec3): number => {
    let d = smin(sdEllipsoid(p, cranium), sdEllipsoid(p, mid), 0.12);
    d = smin(d, sdEllipsoid(p, chinShape), 0.1);
    for (const c of cheeks) d = smin(d, sdEllipsoid(p, c), 0.08);
    d = smin(d, sdEllipsoid(p, nose), 0.06);
    return d;
  };
  return { centre, size, sdf, masculine };
}

export const toWorld = (frame: HeadFrame, local: Vec3): Vec3 => add(frame.centre, scale(local, frame.size));

/** Outward unit normal of the field at a local point. */
export function sdfNormal(sdf: (p: Vec3) => number, p: Vec3): Vec3 {
  const e = 1e-4;
  return normalize([
    sdf([p[0] + e, p[1], p[2]]) - sdf([p[0] - e, p[1], p[2]]),
    sdf([p[0], p[1] + e, p[2]]) - sdf([p[0], p[1] - e, p[2]]),
    sdf([p[0], p[1], p[2] + e]) - sdf([p[0], p[1], p[2] - e]),
  ]);
}

/**
 * Where a line first enters the head, walking t down from `from` in `step`s
 * and then halving the last step: the outermost crossing, t along the line.
 */
function firstInside(inside: (t: number) => boolean, from: number, to: number, step: number): number {
  let outside = from;
  let t = from;
  while (t > to) {
    t -= step;
    if (inside(t)) break;
    outside = t;
  }
  for (let i = 0; i < 18; i++) {
    const m = (outside + t) / 2;
    if (inside(m)) t = m;
    else outside = m;
  }
  return (outside + t) / 2;
}

/** Distance from the origin to the outermost surface crossing along a unit direction. */
export function radialDistance(sdf: (p: Vec3) => number, dir: Vec3): number {
  return firstInside((t) => sdf(scale(dir, t)) < 0, 0.62, 0, 0.02);
}

/** Direction for polar angle θ from +y and azimuth φ from +z towards +x. */
export const direction = (theta: number, phi: number): Vec3 => [Math.sin(theta) * Math.sin(phi), Math.cos(theta), Math.sin(theta) * Math.cos(phi)];

/** The frontmost surface point at local (x, y) and its normal. */
export function projectFront(sdf: (p: Vec3) => number, x: number, y: number): { p: Vec3; n: Vec3 } {
  const p: Vec3 = [x, y, firstInside((z) => sdf([x, y, z]) < 0, 0.6, -0.5, 0.025)];
  return { p, n: sdfNormal(sdf, p) };
}

/** A local point lifted `lift` head units off the surface along its normal. */
export function onFace(sdf: (p: Vec3) => number, x: number, y: number, lift: number): { p: Vec3; n: Vec3 } {
  const { p, n } = projectFront(sdf, x, y);
  return { p: add(p, scale(n, lift)), n };
}

const HEAD_ROWS = 30;
const HEAD_COLS = 56;
/** every hair style covers the crown, so the skin grid stops short of it */
const CROWN_LEFT_OPEN = 0.2 * Math.PI;

/**
 * The head's skin: a latitude-longitude grid (seam at the back of the head)
 * textured by azimuth and height, so the face picture can hold blush. `deform`
 * gives a point's place under each morph target that moves it.
 */
export function buildHeadSkin(draft: MeshDraft, frame: HeadFrame, material: string, deform: (local: Vec3) => [string, Vec3][]): void {
  const part = draft.part(material);
  const grid: number[][] = [];
  for (let i = 0; i <= HEAD_ROWS; i++) {
    const theta = Math.PI - ((Math.PI - CROWN_LEFT_OPEN) * i) / HEAD_ROWS;
    const row: number[] = [];
    for (let j = 0; j <= HEAD_COLS; j++) {
      const phi = -Math.PI + (2 * Math.PI * j) / HEAD_COLS;
      const dir = direction(theta, phi);
      const local = scale(dir, radialDistance(frame.sdf, dir));
      const index = part.vertex({
        p: toWorld(frame, local),
        n: sdfNormal(frame.sdf, local),
        uv: faceUv(local),
        skin: { head: 1 },
      });
      row.push(index);
      for (const [target, moved] of deform(local)) part.morph(target, index, toWorld(frame, moved));
    }
    grid.push(row);
  }
  for (let i = 0; i < HEAD_ROWS; i++) {
    for (let j = 0; j < HEAD_COLS; j++) {
      const a = grid[i][j],
        b = grid[i][j + 1],
        c = grid[i + 1][j + 1],
        d = grid[i + 1][j];
      part.triangle(a, b, c);
      part.triangle(a, c, d);
    }
  }
}

/**
 * Texture coordinates of the face picture: azimuth across (front in the
 * middle, the seam at the back), height from the chin (0) to the crown (1).
 */
export function faceUv(local: Vec3): Vec2 {
  const phi = Math.atan2(local[0], local[2]);
  return [clamp(0.5 + phi / (2 * Math.PI), 0, 1), clamp(local[1] + 0.5, 0, 1)];
}

/** Ears: flat shells on the sides of the head, leaning back, a rim round a shallow bowl. */
export function buildEars(part: Part, frame: HeadFrame): void {
  const height = (frame.masculine ? 0.1 : 0.09) * frame.size;
  const width = 0.06 * frame.size;
  const depth = 0.028 * frame.size;
  for (const side of [1, -1] as const) {
    const dir = normalize([side, -0.12, -0.1]);
    const root = toWorld(frame, scale(dir, radialDistance(frame.sdf, dir) + 0.004));
    const lean = 0.25;
    const flare = 0.35;
    const up: Vec3 = [0, Math.cos(lean), -Math.sin(lean)];
    const out: Vec3 = normalize([side * Math.cos(flare), 0, Math.sin(flare)]);
    const back = normalize(cross(out, up));
    surfaceGrid(
      part,
      { rows: 8, cols: 12, flip: side < 0 },
      (u, v) => {
        const polar = Math.PI * v;
        const around = 2 * Math.PI * u;
        const o = Math.sin(polar) * Math.sin(around);
        // the outer side dips in the middle, leaving a raised rim
        const bowl = o > 0 ? o - 0.75 * o * o * o : 0.5 * o;
        return add(add(add(root, scale(up, -height * Math.cos(polar))), scale(back, width * Math.sin(polar) * Math.cos(around))), scale(out, depth * bowl));
      },
      () => ({ skin: { head: 1 } }),
    );
  }
}

/**
 * A grid of head-local points (columns of rows) skinned to the head, normals
 * averaged over its faces; columns wrap round when `ring`. The grid's outside
 * is where (next row - point) × (next column - point) points.
 */
export function headGrid(part: Part, frame: HeadFrame, grid: Vec3[][], ring: boolean, uv?: (c: number, r: number) => Vec2): void {
  const cols = grid.length;
  const rows = grid[0].length;
  const normals = grid.map((col) => col.map((): Vec3 => [0, 0, 0]));
  const quads: [number, number][] = [];
  for (let c = 0; c < cols - 1; c++) for (let r = 0; r < rows - 1; r++) quads.push([c, r]);
  for (const [c, r] of quads) {
    const a = grid[c][r],
      b = grid[c + 1][r],
      d = grid[c][r + 1],
      e = grid[c + 1][r + 1];
    const n = cross(sub(d, a), sub(b, a));
    const n2 = cross(sub(e, b), sub(e, d));
    for (const [cc, rr] of [
      [c, r],
      [c + 1, r],
      [c, r + 1],
      [c + 1, r + 1],
    ] as const) {
      normals[cc][rr] = add(normals[cc][rr], add(n, n2));
    }
  }
  if (ring) {
    for (let r = 0; r < rows; r++) {
      const n = add(normals[0][r], normals[cols - 1][r]);
      normals[0][r] = n;
      normals[cols - 1][r] = n;
    }
  }
  const index = grid.map((col, c) => col.map((p, r) => part.vertex({ p: toWorld(frame, p), n: normalize(normals[c][r]), uv: uv?.(c, r), skin: { head: 1 } })));
  for (const [c, r] of quads) {
    const a = index[c][r],
      b = index[c + 1][r],
      d = index[c][r + 1],
      e = index[c + 1][r + 1];
    part.triangle(a, d, e);
    part.triangle(a, e, b);
  }
}

/** A tube round a head-local curve: cross-section half sizes (out, across) along it. */
export function headTube(
  part: Part,
  frame: HeadFrame,
  curve: (t: number) => Vec3,
  outward: (t: number) => Vec3,
  size: (t: number) => [number, number],
  rows: number,
  segments: number,
  uv?: (c: number, r: number) => Vec2,
): void {
  const grid: Vec3[][] = [];
  for (let s = 0; s <= segments; s++) {
    const a = (2 * Math.PI * s) / segments;
    const col: Vec3[] = [];
    for (let i = 0; i <= rows; i++) {
      const t = i / rows;
      const p = curve(t);
      const tangent = normalize(sub(curve(Math.min(1, t + 1e-3)), curve(Math.max(0, t - 1e-3))));
      const across = normalize(cross(outward(t), tangent));
      const out = normalize(cross(tangent, across));
      const [h, w] = size(t);
      col.push(add(p, add(scale(out, h * Math.cos(a)), scale(across, w * Math.sin(a)))));
    }
    grid.push(col);
  }
  headGrid(part, frame, grid, true, uv);
}
