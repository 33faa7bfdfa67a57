// Vector helpers and the mesh draft the avatar parts are built into: one
// primitive per material, each vertex with its skin influences and the
// position deltas of the morph targets that move it.

export type Vec3 = [number, number, number];
export type Vec2 = [number, number];

export const add = (a: Vec3, b: Vec3): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
export const sub = (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
export const scale = (a: Vec3, s: number): Vec3 => [a[0] * s, a[1] * s, a[2] * s];
export const dot = (a: Vec3, b: Vec3): number => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
export const cross = (a: Vec3, b: Vec3): Vec3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
export const length = (a: Vec3): number => Math.hypot(a[0], a[1], a[2]);
export const lerp3 = (a: Vec3, b: Vec3, t: number): Vec3 => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];

export function normalize(a: Vec3): Vec3 {
  const l = length(a);
  return l > 1e-12 ? [a[0] / l, a[1] / l, a[2] / l] : [0, 1, 0];
}

export const clamp = (x: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, x));
export const mix = (a: number, b: number, t: number): number => a + (b - a) * t;

export function smoothstep(edge0: number, edge1: number, x: number): number {
  const t = clamp((x - edge0) / (edge1 - edge0), 0, 1);
  return t * t * (3 - 2 * t);
}

/** Piecewise-linear lookup in a table of [x, value] rows sorted by x. */
export function profile(table: readonly (readonly number[])[], x: number, column = 1): number {
  if (x <= table[0][0]) return table[0][column];
  for (let i = 1; i < table.length; i++) {
    if (x <= table[i][0]) {
      const t = (x - table[i - 1][0]) / (table[i][0] - table[i - 1][0]);
      // smooth the corners between stations so lofted outlines stay round
      const s = t * t * (3 - 2 * t);
      return mix(table[i - 1][column], table[i][column], mix(t, s, 0.5));
    }
  }
  return table[table.length - 1][column];
}

/** Bone name → weight; at most four survive, the largest. */
export type Influences = Readonly<Record<string, number>>;

export interface VertexInput {
  p: Vec3;
  n: Vec3;
  uv?: Vec2;
  skin: Influences;
}

/** One primitive: the geometry that shares a material. */
export class Part {
  readonly positions: number[] = [];
  readonly normals: number[] = [];
  readonly uvs: number[] = [];
  readonly skins: Influences[] = [];
  readonly indices: number[] = [];
  /** target name → vertex index → position delta */
  readonly morphs = new Map<string, Map<number, Vec3>>();

  constructor(readonly material: string) {}

  get vertexCount(): number {
    return this.skins.length;
  }

  get hasUvs(): boolean {
    return this.uvs.length > 0;
  }

  vertex({ p, n, uv, skin }: VertexInput): number {
    const index = this.vertexCount;
    if ((uv !== undefined) !== this.hasUvs && index > 0) throw new Error(`part ${this.material}: texture coordinates on some vertices only`);
    this.positions.push(...p);
    this.normals.push(...normalize(n));
    if (uv) this.uvs.push(uv[0], uv[1]);
    this.skins.push(skin);
    return index;
  }

  triangle(a: number, b: number, c: number): void {
    this.indices.push(a, b, c);
  }

  position(index: number): Vec3 {
    return [this.positions[index * 3], this.positions[index * 3 + 1], this.positions[index * 3 + 2]];
  }

  /** Records where vertex `index` moves under `target` (a delta of zero is left out). */
  morph(target: string, index: number, moved: Vec3): void {
    const delta = sub(moved, this.position(index));
    if (length(delta) < 1e-7) return;
    let deltas = this.morphs.get(target);
    if (!deltas) this.morphs.set(target, (deltas = new Map()));
    deltas.set(index, delta);
  }
}

/** A glTF mesh in the making: primitives by material, in the order first used. */
export class MeshDraft {
  readonly parts = new Map<string, Part>();

  constructor(
    readonly name: string,
    /** the morph targets every primitive of this mesh carries, in order */
    readonly targetNames: readonly string[] = [],
  ) {}

  part(material: string): Part {
    let part = this.parts.get(material);
    if (!part) this.parts.set(material, (part = new Part(material)));
    return part;
  }
}

export interface GridOptions {
  rows: number;
  cols: number;
  flip?: boolean;
}

/**
 * A parametric surface (u across columns, v along rows, both 0..1) as a grid
 * of quads; the outside is where ∂u × ∂v points. Normals come from the surface
 * itself, so a surface split over several primitives shades without seams.
 * `flip` turns the faces inside out.
 */
export function surfaceGrid(
  part: Part,
  { rows, cols, flip = false }: GridOptions,
  at: (u: number, v: number) => Vec3,
  extra: (u: number, v: number, p: Vec3) => { uv?: Vec2; skin: Influences },
  range: { v0?: number; v1?: number } = {},
): number[][] {
  const v0 = range.v0 ?? 0;
  const v1 = range.v1 ?? 1;
  const grid: number[][] = [];
  for (let i = 0; i <= rows; i++) {
    const v = v0 + ((v1 - v0) * i) / rows;
    const row: number[] = [];
    for (let j = 0; j <= cols; j++) {
      const u = j / cols;
      const p = at(u, v);
      const n = surfaceNormal(at, u, v);
      row.push(part.vertex({ p, n: flip ? scale(n, -1) : n, ...extra(u, v, p) }));
    }
    grid.push(row);
  }
  for (let i = 0; i < rows; i++) {
    for (let j = 0; j < cols; j++) {
      const a = grid[i][j],
        b = grid[i][j + 1],
        c = grid[i + 1][j + 1],
        d = grid[i + 1][j];
      if (flip) {
        part.triangle(a, c, b);
        part.triangle(a, d, c);
      } else {
        part.triangle(a, b, c);
        part.triangle(a, c, d);
      }
    }
  }
  return grid;
}

/**
 * Normal of a parametric surface by central differences; at a pole, where one
 * derivative vanishes, it steps a little inwards along v.
 */
export function surfaceNormal(at: (u: number, v: number) => Vec3, u: number, v: number): Vec3 {
  const e = 1e-4;
  for (const dv of [0, 2e-3, -2e-3, 1e-2, -1e-2]) {
    const vv = clamp(v + dv, e, 1 - e);
    const du = sub(at(u + e, vv), at(u - e, vv));
    const dvv = sub(at(u, vv + e), at(u, vv - e));
    const n = cross(du, dvv);
    if (length(n) > 1e-14) return normalize(n);
  }
  return [0, 1, 0];
}

/**
 * An ellipsoid from pole -a to pole +a round its first axis; the three axes
 * carry the radii. A left-handed set of axes (a mirrored copy) is turned
 * outwards too.
 */
export function ellipsoidSurface(
  part: Part,
  centre: Vec3,
  [a, b, c]: readonly [Vec3, Vec3, Vec3],
  { rows, cols }: { rows: number; cols: number },
  extra: (p: Vec3) => { uv?: Vec2; skin: Influences },
): void {
  surfaceGrid(
    part,
    { rows, cols, flip: dot(cross(b, c), a) < 0 },
    (u, v) => {
      const polar = Math.PI * v;
      const around = 2 * Math.PI * u;
      return add(add(add(centre, scale(a, -Math.cos(polar))), scale(b, Math.sin(polar) * Math.cos(around))), scale(c, Math.sin(polar) * Math.sin(around)));
    },
    (_u, _v, p) => extra(p),
  );
}
