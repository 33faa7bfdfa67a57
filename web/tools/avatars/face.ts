// Eyes, lashes, brows and mouth: thin layers laid on the face surface, each a
// small grid whose rest shape and morph-target shapes are drawn in the face
// plane (head units) and projected onto the head. Glasses for whoever wears them.
import type { Influences, Part, Vec2, Vec3 } from "./geometry.ts";
import { add, clamp, mix, scale, smoothstep, sub } from "./geometry.ts";
import type { HeadFrame } from "./head.ts";
import { headTube, onFace, projectFront, toWorld } from "./head.ts";
import type { FaceShape } from "./shapes.ts";
import type { Side } from "./skeleton.ts";

export const BLINK_TARGETS = { left: "eyeBlinkLeft", right: "eyeBlinkRight" } as const;
export const MOUTH_TARGETS = ["aa", "ih", "ou", "ee", "oh"] as const;
export type MouthTarget = (typeof MOUTH_TARGETS)[number];
/** Every morph target of the face mesh, in the mesh's order. */
export const FACE_TARGETS: readonly string[] = [BLINK_TARGETS.left, BLINK_TARGETS.right, ...MOUTH_TARGETS];

/** Materials of the face layers. */
export const FACE_MATERIALS = {
  eyeWhite: "eye_white",
  iris: "iris",
  lash: "lash",
  brow: "brow",
  mouth: "mouth",
  teeth: "teeth",
  tongue: "tongue",
  glasses: "glasses",
} as const;

interface Decal {
  part: Part;
  frame: HeadFrame;
  cols: number;
  rows: number;
  /** head units off the surface; later layers sit higher */
  lift: number;
  /** face-plane point of grid vertex (i, j) in the rest shape (target null) or a target's shape */
  at: (i: number, j: number, target: string | null) => Vec2;
  targets: readonly string[];
  uv?: (i: number, j: number) => Vec2;
  skin: Influences;
}

/**
 * Builds one layer. Its faces turn towards the viewer whichever way the grid
 * runs: the winding follows the shape (rest or target) with the largest area,
 * since a rest shape may be closed to nothing.
 */
function decal({ part, frame, cols, rows, lift, at, targets, uv, skin }: Decal): void {
  const place = (xy: Vec2): { p: Vec3; n: Vec3 } => {
    const { p, n } = onFace(frame.sdf, xy[0], xy[1], lift);
    return { p: toWorld(frame, p), n };
  };
  const index: number[][] = [];
  for (let j = 0; j <= rows; j++) {
    const row: number[] = [];
    for (let i = 0; i <= cols; i++) {
      const { p, n } = place(at(i, j, null));
      const v = part.vertex({ p, n, uv: uv?.(i, j), skin });
      for (const target of targets) part.morph(target, v, place(at(i, j, target)).p);
      row.push(v);
    }
    index.push(row);
  }
  const area = (target: string | null) => {
    let sum = 0;
    for (let j = 0; j < rows; j++) {
      for (let i = 0; i < cols; i++) {
        const a = at(i, j, target),
          b = at(i + 1, j, target),
          c = at(i + 1, j + 1, target);
        sum += (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      }
    }
    return sum;
  };
  const signed = [null, ...targets].map(area).reduce((best, s) => (Math.abs(s) > Math.abs(best) ? s : best), 0);
  for (let j = 0; j < rows; j++) {
    for (let i = 0; i < cols; i++) {
      const a = index[j][i],
        b = index[j][i + 1],
        c = index[j + 1][i + 1],
        d = index[j + 1][i];
      if (signed >= 0) {
        part.triangle(a, b, c);
        part.triangle(a, c, d);
      } else {
        part.triangle(a, c, b);
        part.triangle(a, d, c);
      }
    }
  }
}

/** The lid curves of one eye in the face plane, t from the inner (-1) to the outer corner (+1). */
class EyeOutline {
  constructor(
    readonly face: FaceShape,
    readonly side: Side,
  ) {}

  get cx(): number {
    return this.side * this.face.eyeSpacing;
  }

  x(t: number): number {
    return this.cx + this.side * t * (this.face.eyeWidth / 2);
  }

  /** eye-t of a face-plane x */
  t(x: number): number {
    return clamp(((x - this.cx) * this.side) / (this.face.eyeWidth / 2), -1, 1);
  }

  upper(t: number): number {
    const h = this.face.eyeHeight;
    return this.face.eyeY + 0.52 * h * Math.pow(1 - t * t, 0.5) * (1 - 0.12 * t) + this.face.eyeTilt * t;
  }

  lower(t: number): number {
    const h = this.face.eyeHeight;
    return this.face.eyeY - 0.42 * h * Math.pow(1 - t * t, 0.85) + this.face.eyeTilt * t;
  }

  /** where the lids meet when the eye is shut */
  closed(t: number): number {
    return mix(this.lower(t), this.upper(t), 0.14);
  }
}

/** how far behind the surface the eyes turn (head units): far enough for the iris to travel */
const EYE_DEPTH = 0.07;
const MOUTH_Y = -0.285;

/** Where the eye bones sit: behind the middle of each eye. */
export function eyeCentres(frame: HeadFrame, face: FaceShape): { left: Vec3; right: Vec3 } {
  const centre = (side: Side) => {
    const outline = new EyeOutline(face, side);
    const { p, n } = projectFront(frame.sdf, outline.cx, face.eyeY);
    return toWorld(frame, sub(p, scale(n, EYE_DEPTH)));
  };
  return { left: centre(1), right: centre(-1) };
}

/** What every layer of one eye is built from. */
interface EyeLayer {
  parts: (material: string) => Part;
  frame: HeadFrame;
  face: FaceShape;
  outline: EyeOutline;
  /** the morph target that shuts this eye */
  blink: string;
  /** the bone the iris turns with */
  eyeBone: string;
}

function eyeWhite({ parts, frame, outline, blink }: EyeLayer): void {
  const cols = 14;
  const tOf = (i: number) => -1 + (2 * i) / cols;
  decal({
    part: parts(FACE_MATERIALS.eyeWhite),
    frame,
    cols,
    rows: 5,
    lift: 0.0025,
    targets: [blink],
    skin: { head: 1 },
    at: (i, j, target) => {
      const t = tOf(i);
      const x = outline.x(t);
      if (target) return [x, outline.closed(t)];
      return [x, mix(outline.lower(t), outline.upper(t), j / 5)];
    },
  });
}

/** The iris: an upright oval cut by the lids, so its top hides under the lash line. */
function iris({ parts, frame, face, outline, blink, eyeBone }: EyeLayer): void {
  const rx = face.iris * face.eyeWidth;
  const ry = rx * 1.22;
  const cy = face.eyeY + 0.04 * face.eyeHeight;
  const rings = 5;
  const segments = 20;
  const irisAt = (i: number, j: number): Vec2 => {
    const a = (2 * Math.PI * i) / segments;
    const r = j / rings;
    return [outline.cx + r * rx * Math.cos(a), cy + r * ry * Math.sin(a)];
  };
  const inside = (xy: Vec2, shut: boolean): Vec2 => {
    const t = outline.t(xy[0]);
    const x = outline.x(t * 0.98);
    const lo = shut ? outline.closed(t) : outline.lower(t) + 0.004;
    const hi = shut ? outline.closed(t) : outline.upper(t);
    return [x, clamp(xy[1], lo, Math.max(lo, hi))];
  };
  decal({
    part: parts(FACE_MATERIALS.iris),
    frame,
    cols: segments,
    rows: rings,
    lift: 0.0045,
    targets: [blink],
    skin: { [eyeBone]: 1 },
    at: (i, j, target) => inside(irisAt(i, j), target !== null),
    uv: (i, j) => {
      const a = (2 * Math.PI * i) / segments;
      const r = j / rings;
      return [0.5 + 0.5 * r * Math.cos(a), 0.5 - 0.5 * r * Math.sin(a)];
    },
  });
}

/** The upper lash line, thicker towards the outer corner, with a flick past it. */
function upperLash({ parts, frame, face, outline, blink }: EyeLayer): void {
  const lashCols = 18;
  const lashT = (i: number) => -1.04 + (2.2 * i) / lashCols;
  const thickness = (t: number) => 0.011 + 0.013 * smoothstep(-1, 0.3, t);
  const flick = (t: number) => face.lashFlick * Math.pow(Math.max(0, t - 0.8) / 0.36, 2);
  const lidY = (t: number, shut: boolean) => {
    const tc = clamp(t, -1, 1);
    return (shut ? outline.closed(tc) : outline.upper(tc)) + (t > 1 || t < -1 ? -0.01 * Math.abs(t) + 0.01 : 0);
  };
  decal({
    part: parts(FACE_MATERIALS.lash),
    frame,
    cols: lashCols,
    rows: 1,
    lift: 0.0065,
    targets: [blink],
    skin: { head: 1 },
    at: (i, j, target) => {
      const t = lashT(i);
      const shut = target !== null;
      const base = lidY(t, shut) + (shut ? 0 : flick(t));
      const th = thickness(t) * (shut ? 0.7 : 1);
      return [outline.x(t), base + (j === 0 ? -0.3 * th : 0.7 * th)];
    },
  });
}

/** A fine lower lash line on the outer part. */
function lowerLash({ parts, frame, outline }: EyeLayer): void {
  decal({
    part: parts(FACE_MATERIALS.lash),
    frame,
    cols: 8,
    rows: 1,
    lift: 0.0055,
    targets: [],
    skin: { head: 1 },
    at: (i, j) => {
      const t = 0.15 + (0.85 * i) / 8;
      const th = 0.0045 * smoothstep(0.1, 0.7, t);
      return [outline.x(t), outline.lower(t) - 0.002 + (j === 0 ? -th : th * 0.3)];
    },
  });
}

function brow({ parts, frame, face, outline }: EyeLayer): void {
  decal({
    part: parts(FACE_MATERIALS.brow),
    frame,
    cols: 12,
    rows: 1,
    lift: 0.003,
    targets: [],
    skin: { head: 1 },
    at: (i, j) => {
      const t = -0.95 + (2.15 * i) / 12;
      const x = outline.x(t * 1.02);
      const y = face.browY + face.browArch * (1 - t * t) - 0.01 * t + face.eyeTilt * 0.5 * t;
      const th = 0.017 * (1 - 0.55 * smoothstep(-0.2, 1.2, t));
      return [x, y + (j === 0 ? -th / 2 : th / 2)];
    },
  });
}

/** The layers of an eye, from the surface up. */
const EYE_LAYERS = [eyeWhite, iris, upperLash, lowerLash, brow] as const;

export function buildEyes(parts: (material: string) => Part, frame: HeadFrame, face: FaceShape): void {
  for (const side of [1, -1] as const) {
    const layer: EyeLayer = {
      parts,
      frame,
      face,
      outline: new EyeOutline(face, side),
      blink: side > 0 ? BLINK_TARGETS.left : BLINK_TARGETS.right,
      eyeBone: side > 0 ? "leftEye" : "rightEye",
    };
    for (const build of EYE_LAYERS) build(layer);
  }
}

interface MouthShape {
  /** half width, opening above and below the centre line, corner lift (head units) */
  w: number;
  top: number;
  bottom: number;
  smile: number;
  jaw: number;
}

function mouthShapes(face: FaceShape): Record<MouthTarget | "rest", MouthShape> {
  const w = face.mouthWidth / 2;
  return {
    rest: { w, top: 0.0035, bottom: 0.0035, smile: 0.009, jaw: 0 },
    aa: { w: w * 1.12, top: 0.03, bottom: 0.07, smile: 0.004, jaw: 0.03 },
    ih: { w: w * 1.25, top: 0.013, bottom: 0.028, smile: 0.011, jaw: 0 },
    ou: { w: w * 0.6, top: 0.024, bottom: 0.034, smile: -0.002, jaw: 0.014 },
    ee: { w: w * 1.3, top: 0.017, bottom: 0.04, smile: 0.012, jaw: 0 },
    oh: { w: w * 0.78, top: 0.032, bottom: 0.046, smile: 0, jaw: 0.024 },
  };
}

const shapeOf = (shapes: Record<string, MouthShape>, target: string | null) => shapes[target ?? "rest"];

/** Face-plane y of the mouth's upper (+1) or lower (-1) edge at x. */
function mouthEdge(m: MouthShape, x: number, edge: 1 | -1): number {
  const q = clamp(x / m.w, -1, 1);
  const open = Math.sqrt(1 - q * q);
  return MOUTH_Y + (edge > 0 ? m.top : -m.bottom) * open + m.smile * (q * q - 0.3);
}

export function buildMouth(parts: (material: string) => Part, frame: HeadFrame, face: FaceShape): void {
  const shapes = mouthShapes(face);
  const segments = 24;
  const rings = 3;
  decal({
    part: parts(FACE_MATERIALS.mouth),
    frame,
    cols: segments,
    rows: rings,
    lift: 0.0025,
    targets: MOUTH_TARGETS,
    skin: { head: 1 },
    at: (i, j, target) => {
      const m = shapeOf(shapes, target);
      const a = (2 * Math.PI * i) / segments;
      const r = j / rings;
      const x = r * m.w * Math.cos(a);
      const edge = Math.sin(a) >= 0 ? 1 : -1;
      const yEdge = mouthEdge(m, m.w * Math.cos(a), edge);
      const yMid = (mouthEdge(m, x, 1) + mouthEdge(m, x, -1)) / 2;
      return [x, mix(yMid, yEdge, r)];
    },
  });

  // upper teeth along the top edge, and the tongue along the bottom; both
  // shrink to nothing while the mouth is nearly shut
  const band = (material: string, edge: 1 | -1, reach: number, depth: (m: MouthShape) => number) =>
    decal({
      part: parts(material),
      frame,
      cols: 10,
      rows: 1,
      lift: 0.0045,
      targets: MOUTH_TARGETS,
      skin: { head: 1 },
      at: (i, j, target) => {
        const m = shapeOf(shapes, target);
        const q = -1 + (2 * i) / 10;
        const x = q * m.w * reach;
        const rim = mouthEdge(m, x, edge) - edge * 0.003;
        const d = depth(m) * Math.sqrt(Math.max(0, 1 - q * q * (edge < 0 ? 1 : 0.3)));
        const limit = mouthEdge(m, x, edge === 1 ? -1 : 1) + edge * 0.003;
        const inner = edge > 0 ? Math.max(rim - d, Math.min(rim, limit)) : Math.min(rim + d, Math.max(rim, limit));
        return [x, j === 0 ? rim : inner];
      },
    });
  band(FACE_MATERIALS.teeth, 1, 0.78, (m) => clamp(0.32 * (m.top + m.bottom) - 0.006, 0, 0.02));
  band(FACE_MATERIALS.tongue, -1, 0.62, (m) => clamp(0.35 * m.bottom - 0.004, 0, 0.02));
}

/** How the lower face follows the jaw for each mouth target: local head point → moved point. */
export function jawMotion(face: FaceShape): (local: Vec3) => [string, Vec3][] {
  const shapes = mouthShapes(face);
  return (local) => {
    const weight = smoothstep(MOUTH_Y - 0.03, MOUTH_Y - 0.14, local[1]) * smoothstep(0, 0.2, local[2]) * (1 - smoothstep(0.16, 0.3, Math.abs(local[0])));
    if (weight <= 0) return [];
    return MOUTH_TARGETS.filter((target) => shapes[target].jaw > 0).map((target) => [target, add(local, [0, -shapes[target].jaw * weight, -0.3 * shapes[target].jaw * weight])]);
  };
}

/** Thin rounded frames in front of the eyes, a bridge, and arms back to the ears. */
export function buildGlasses(part: Part, frame: HeadFrame, face: FaceShape): void {
  const halfW = face.eyeWidth * 0.72;
  const halfH = face.eyeHeight * 0.78;
  const rim = 0.0065;
  const front = projectFront(frame.sdf, 0, face.eyeY).p[2] + 0.02;
  const y = face.eyeY + 0.004;
  const loop =
    (side: Side) =>
    (t: number): Vec3 => {
      const a = 2 * Math.PI * t;
      const c = Math.cos(a);
      const s = Math.sin(a);
      // a rounded rectangle, its outer side set back to follow the face
      const x = Math.sign(c) * Math.pow(Math.abs(c), 0.5) * halfW;
      const yy = Math.sign(s) * Math.pow(Math.abs(s), 0.6) * halfH * (s < 0 ? 0.9 : 1);
      const lx = side * face.eyeSpacing + side * x;
      return [lx, y + yy, front - 0.28 * Math.max(0, x) - 0.06 * (lx * lx)];
    };
  for (const side of [1, -1] as const) {
    headTube(
      part,
      frame,
      loop(side),
      () => [0, 0, 1],
      () => [rim, rim],
      40,
      6,
    );
    // the arm, from the outer edge of the frame back above the ear
    const start = loop(side)(0);
    const end: Vec3 = [side * 0.36, y + 0.01, -0.12];
    headTube(
      part,
      frame,
      (t) => [mix(start[0], end[0], t) + side * 0.02 * Math.sin(Math.PI * t), mix(start[1], end[1], t), mix(start[2], end[2], t)],
      () => [0, 1, 0],
      () => [rim * 0.8, rim],
      8,
      6,
    );
  }
  const inner = (side: Side) => loop(side)(0.5);
  const l = inner(1);
  const r = inner(-1);
  headTube(
    part,
    frame,
    (t) => [mix(l[0], r[0], t), mix(l[1], r[1], t) + 0.012 * Math.sin(Math.PI * t), mix(l[2], r[2], t) + 0.008],
    () => [0, 0, 1],
    () => [rim * 0.8, rim * 0.8],
    8,
    6,
  );
}
