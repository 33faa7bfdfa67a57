// The body below the head: a lofted torso split into garment and skin, the
// neck, arms in sleeves, mitten hands, legs, shoes, skirt and collar. Every
// surface is parametric, so its normals are exact and its skin weights follow
// the bone chains it lies along.
import type { Influences, MeshDraft, Vec2, Vec3 } from "./geometry.ts";
import { clamp, ellipsoidSurface, mix, profile, smoothstep, surfaceGrid } from "./geometry.ts";
import type { BodyShape, Outfit } from "./shapes.ts";
import type { Side } from "./skeleton.ts";
import { blendInfluences, chainWeights, sideName } from "./skeleton.ts";

export const BODY_MATERIALS = {
  skin: "skin",
  collar: "collar",
  bottoms: "bottoms",
  legwear: "legwear",
  socks: "socks",
  shoes: "shoes",
} as const;

/** Where the torso and the sleeves sit in the outfit picture (texture rows, 0 at the top). */
export const OUTFIT_ATLAS = { torso: [0, 0.7], sleeve: [0.72, 0.97], trim: [0.98, 1] } as const;

/** Superellipse cross-section through the direction (sin a, cos a), deeper at the front or back. */
function section(a: number, w: number, front: number, back: number, n = 2.4): Vec2 {
  const s = Math.sin(a);
  const c = Math.cos(a);
  const d = c >= 0 ? front : back;
  const r = Math.pow(Math.pow(Math.abs(s / w), n) + Math.pow(Math.abs(c / d), n), -1 / n);
  return [r * s, r * c];
}

/** v (0..1) → y, spaced evenly along the outline so the shoulders get rows of their own. */
function outlineParam(rows: readonly (readonly number[])[], y0: number, y1: number): (v: number) => number {
  const steps = 400;
  const lengths = [0];
  let prev: Vec2 = [profile(rows, y0), y0];
  for (let i = 1; i <= steps; i++) {
    const y = mix(y0, y1, i / steps);
    const p: Vec2 = [profile(rows, y), y];
    lengths.push(lengths[i - 1] + Math.hypot(p[0] - prev[0], p[1] - prev[1]));
    prev = p;
  }
  const total = lengths[steps];
  return (v) => {
    const target = clamp(v, 0, 1) * total;
    // first station at or past the target length
    let lo = 1;
    let hi = steps;
    while (lo < hi) {
      const m = (lo + hi) >> 1;
      if (lengths[m] < target) lo = m + 1;
      else hi = m;
    }
    const i = lo;
    const f = (target - lengths[i - 1]) / Math.max(1e-12, lengths[i] - lengths[i - 1]);
    return mix(y0, y1, (i - 1 + f) / steps);
  };
}

export class BodyBuilder {
  private readonly torsoBottom: number;
  private readonly torsoTop: number;
  private readonly torsoY: (v: number) => number;

  constructor(
    private readonly draft: MeshDraft,
    private readonly body: BodyShape,
    private readonly outfit: Outfit,
  ) {
    this.torsoBottom = body.torso[0][0];
    this.torsoTop = body.torso[body.torso.length - 1][0];
    this.torsoY = outlineParam(body.torso, this.torsoBottom, this.torsoTop);
  }

  build(): void {
    this.torso();
    this.neck();
    for (const side of [1, -1] as const) {
      this.arm(side);
      this.hand(side);
      this.leg(side);
      this.shoe(side);
    }
    if (this.outfit.bottom.kind === "skirt") this.skirt();
    if (this.outfit.collar) this.collar();
  }

  /** The jacket's hem: below it the torso is part of the skirt or trousers. */
  private get hemY(): number {
    return this.body.joints.hips - 0.02;
  }

  private torsoPoint(y: number, a: number, grow = 0): Vec3 {
    const t = this.body.torso;
    // boxy at the waist and chest, round over the shoulders
    const n = mix(2.4, 2, smoothstep(this.body.joints.upperArm[1] - 0.08, this.body.joints.upperArm[1], y));
    const [x, z] = section(a, profile(t, y, 1) + grow, profile(t, y, 2) + grow, profile(t, y, 3) + grow, n);
    const { bust } = this.body;
    const lift = bust.depth * Math.exp(-(((Math.abs(x) - bust.x) / 0.055) ** 2)) * Math.exp(-(((y - bust.y) / 0.06) ** 2)) * Math.max(0, Math.cos(a));
    return [x, y, z + lift];
  }

  private torsoSkin(p: Vec3): Influences {
    const j = this.body.joints;
    const spine = chainWeights(
      [
        ["hips", -Infinity],
        ["spine", j.spine],
        ["chest", j.chest],
        ["upperChest", j.upperChest],
        ["neck", j.neck],
      ],
      p[1],
      0.04,
    );
    const side: Side = p[0] >= 0 ? 1 : -1;
    const reach = Math.abs(p[0]) / j.upperArm[0];
    const withShoulder = blendInfluences(
      spine,
      { [sideName(side, "Shoulder")]: 1 },
      0.5 * smoothstep(0.4, 0.8, reach) * smoothstep(j.upperArm[1] - 0.12, j.upperArm[1] - 0.04, p[1]),
    );
    const thigh = smoothstep(j.hips, this.torsoBottom, p[1]) * smoothstep(0.02, 0.08, Math.abs(p[0]));
    return blendInfluences(withShoulder, { [sideName(side, "UpperLeg")]: 1 }, 0.5 * thigh);
  }

  private torso(): void {
    const rows = 32;
    const cols = 44;
    const at = (u: number, v: number) => this.torsoPoint(this.torsoY(v), 2 * Math.PI * (u - 0.5));
    // the hem falls on a row boundary of both parts, so they meet without a crack
    const hemV = this.vOfY(this.hemY);
    const [t0, t1] = OUTFIT_ATLAS.torso;
    const below = Math.max(2, Math.round(rows * hemV));
    // under a skirt the hips never show
    if (this.outfit.bottom.kind === "trousers") {
      surfaceGrid(this.draft.part(BODY_MATERIALS.bottoms), { rows: below, cols }, at, (_u, _v, p) => ({ skin: this.torsoSkin(p) }), { v0: 0, v1: hemV });
    }
    surfaceGrid(
      this.draft.part(this.outfit.material),
      { rows: rows - below, cols },
      at,
      (u, _v, p) => ({ uv: [u, mix(t0, t1, (p[1] - this.hemY) / (this.torsoTop - this.hemY))], skin: this.torsoSkin(p) }),
      { v0: hemV, v1: 1 },
    );
  }

  private vOfY(y: number): number {
    let lo = 0;
    let hi = 1;
    for (let i = 0; i < 40; i++) {
      const m = (lo + hi) / 2;
      if (this.torsoY(m) < y) lo = m;
      else hi = m;
    }
    return (lo + hi) / 2;
  }

  private neck(): void {
    const j = this.body.joints;
    const r = this.body.neckRadius;
    const y0 = j.upperChest + 0.06;
    const y1 = this.body.height - this.body.head + 0.06;
    surfaceGrid(
      this.draft.part(BODY_MATERIALS.skin),
      { rows: 8, cols: 20 },
      (u, v) => {
        const a = 2 * Math.PI * (u - 0.5);
        const y = mix(y0, y1, v);
        // a little forward lean towards the chin
        return [r * Math.sin(a), y, j.neckZ + r * 0.92 * Math.cos(a) + 0.012 * v];
      },
      (_u, _v, p) => ({
        skin: chainWeights(
          [
            ["upperChest", -Infinity],
            ["neck", j.neck],
            ["head", j.head],
          ],
          p[1],
          0.03,
        ),
      }),
    );
  }

  private armSkin(side: Side, x: number): Influences {
    const j = this.body.joints;
    // a wide blend at the shoulder lets a lowered arm bend round instead of folding
    const upper = sideName(side, "UpperArm");
    const weights = chainWeights(
      [
        ["upperChest", -Infinity],
        [sideName(side, "Shoulder"), j.shoulder[0]],
        [upper, j.upperArm[0]],
        [sideName(side, "LowerArm"), j.lowerArmX],
        [sideName(side, "Hand"), j.handX],
      ],
      x,
      0.035,
    );
    if (x > j.upperArm[0] + 0.07 || x < j.upperArm[0] - 0.07) return weights;
    const t = smoothstep(j.upperArm[0] - 0.07, j.upperArm[0] + 0.07, x);
    return blendInfluences({ [sideName(side, "Shoulder")]: 1 }, { [upper]: 1 }, t);
  }

  private arm(side: Side): void {
    const arm = this.body.arm;
    const x0 = arm[0][0];
    const x1 = arm[arm.length - 1][0];
    const y = this.body.joints.upperArm[1];
    const [s0, s1] = OUTFIT_ATLAS.sleeve;
    surfaceGrid(
      this.draft.part(this.outfit.material),
      { rows: 16, cols: 16, flip: side < 0 },
      (u, v) => {
        const a = 2 * Math.PI * u;
        const x = mix(x0, x1, v);
        const r = profile(arm, x);
        // the end of the sleeve flares into a cuff
        const cuff = 1 + 0.14 * smoothstep(0.9, 1, v);
        return [side * x, y + 0.95 * r * cuff * Math.cos(a), r * cuff * Math.sin(a)];
      },
      (u, v, p) => ({ uv: [u, mix(s0, s1, v)], skin: this.armSkin(side, Math.abs(p[0])) }),
    );
  }

  private hand(side: Side): void {
    const { hand, joints } = this.body;
    const wrist = this.body.arm[this.body.arm.length - 1][0];
    const y = joints.upperArm[1];
    const skin = (p: Vec3): Influences => this.armSkin(side, Math.abs(p[0]));
    // palm and fingers as one mitten, the thumb forward of it
    ellipsoid(this.draft, BODY_MATERIALS.skin, side, [wrist + hand.length * 0.45, y - 0.004, 0.004], [hand.length * 0.56, hand.thickness / 2, hand.width / 2], skin, 10, 12);
    ellipsoid(
      this.draft,
      BODY_MATERIALS.skin,
      side,
      [wrist + hand.length * 0.3, y - 0.008, hand.width * 0.42],
      [hand.length * 0.24, hand.thickness * 0.36, hand.thickness * 0.4],
      skin,
      6,
      8,
    );
  }

  private legX(y: number): number {
    const j = this.body.joints;
    if (y >= j.lowerLeg[1]) return mix(j.lowerLeg[0], j.upperLeg[0], (y - j.lowerLeg[1]) / (j.upperLeg[1] - j.lowerLeg[1]));
    return mix(j.foot[0], j.lowerLeg[0], (y - j.foot[1]) / (j.lowerLeg[1] - j.foot[1]));
  }

  private leg(side: Side): void {
    const leg = this.body.leg;
    const j = this.body.joints;
    const y0 = leg[0][0];
    const y1 = leg[leg.length - 1][0];
    const at = (u: number, v: number): Vec3 => {
      const a = 2 * Math.PI * (u - 0.5);
      const y = mix(y0, y1, v);
      const r = profile(leg, y);
      return [side * this.legX(y) + r * Math.sin(a), y, r * 0.95 * Math.cos(a)];
    };
    const skin = (p: Vec3): Influences =>
      chainWeights(
        [
          ["hips", -Infinity],
          [sideName(side, "UpperLeg"), -j.upperLeg[1]],
          [sideName(side, "LowerLeg"), -j.lowerLeg[1]],
          [sideName(side, "Foot"), -j.foot[1]],
        ],
        -p[1],
        0.04,
      );
    const extra = (_u: number, _v: number, p: Vec3) => ({ skin: skin(p) });
    const rows = 18;
    const cols = 14;
    const { bottom, socks } = this.outfit;
    if (bottom.kind === "trousers") {
      surfaceGrid(this.draft.part(BODY_MATERIALS.bottoms), { rows, cols }, at, extra);
      return;
    }
    const split = socks ? (socks.top - y0) / (y1 - y0) : 0;
    const sockRows = Math.round(rows * split);
    if (sockRows > 0) surfaceGrid(this.draft.part(BODY_MATERIALS.socks), { rows: sockRows, cols }, at, extra, { v0: 0, v1: split });
    surfaceGrid(this.draft.part(BODY_MATERIALS.legwear), { rows: rows - sockRows, cols }, at, extra, { v0: split, v1: 1 });
  }

  private shoe(side: Side): void {
    const { shoe, joints } = this.body;
    const x = joints.foot[0];
    const heel = joints.foot[2] - 0.05;
    const centre: Vec3 = [side * x, shoe.height * 0.5, heel + shoe.length / 2];
    const skin = (p: Vec3): Influences =>
      chainWeights(
        [
          [sideName(side, "Foot"), -Infinity],
          [sideName(side, "Toes"), joints.toes[2]],
        ],
        p[2],
        0.03,
      );
    surfaceGrid(
      this.draft.part(BODY_MATERIALS.shoes),
      { rows: 10, cols: 14 },
      (u, v) => {
        // around the foot's long axis, from the heel to the toe
        const b = Math.PI * v;
        const a = 2 * Math.PI * u;
        const front = smoothstep(0.35, 1, v);
        const rx = shoe.width / 2;
        const ry = (shoe.height / 2) * (1 - 0.45 * front);
        const yc = centre[1] - (0.45 * front * shoe.height) / 2;
        const y = Math.max(0.004, yc + ry * Math.sin(b) * Math.cos(a));
        return [centre[0] - rx * Math.sin(b) * Math.sin(a), y, centre[2] - (shoe.length / 2) * Math.cos(b)];
      },
      (_u, _v, p) => ({ skin: skin(p) }),
    );
  }

  private skirt(): void {
    const j = this.body.joints;
    const { bottom } = this.outfit;
    const top = this.hemY + 0.05;
    const hem = bottom.hem * (this.body.height / 1.62);
    const hipW = profile(this.body.torso, j.hips - 0.04, 1);
    const hipF = profile(this.body.torso, j.hips - 0.04, 2);
    const hipB = profile(this.body.torso, j.hips - 0.04, 3);
    surfaceGrid(
      this.draft.part(BODY_MATERIALS.bottoms),
      // rows run down the skirt, so it is turned outwards
      { rows: 12, cols: 40, flip: true },
      (u, v) => {
        const a = 2 * Math.PI * (u - 0.5);
        const y = mix(top, hem, v);
        if (y > j.hips - 0.04) return this.torsoPoint(y, a, 0.008);
        const t = (j.hips - 0.04 - y) / (j.hips - 0.04 - hem);
        const grow = 0.008 + bottom.flare * t + 0.012 * t;
        const [x, z] = section(a, hipW + grow, hipF + grow * 0.8, hipB + grow * 0.8);
        return [x, y, z];
      },
      (_u, _v, p) => {
        const side: Side = p[0] >= 0 ? 1 : -1;
        const down = smoothstep(j.hips, hem, p[1]);
        return { skin: blendInfluences({ hips: 1 }, { [sideName(side, "UpperLeg")]: 1 }, 0.6 * down * smoothstep(0, 0.06, Math.abs(p[0]))) };
      },
      { v0: 0, v1: 1 },
    );
  }

  /**
   * A stand-up collar: from just above the jacket's neckline to a ring round
   * the neck, higher at the back, open at the front.
   */
  private collar(): void {
    const j = this.body.joints;
    const r = this.body.neckRadius + 0.006;
    const base = this.torsoTop - 0.012;
    const gap = 0.42;
    surfaceGrid(
      this.draft.part(BODY_MATERIALS.collar),
      { rows: 3, cols: 28 },
      (u, v) => {
        const a = gap + (2 * Math.PI - 2 * gap) * u;
        const back = 0.5 - 0.5 * Math.cos(a);
        const foot = this.torsoPoint(base, a, 0.003);
        const top: Vec3 = [r * Math.sin(a), base + mix(0.028, 0.045, back), j.neckZ + r * Math.cos(a)];
        return [mix(foot[0], top[0], v), mix(foot[1], top[1], v), mix(foot[2], top[2], v)];
      },
      (_u, _v, p) => ({
        skin: chainWeights(
          [
            ["upperChest", -Infinity],
            ["neck", j.neck],
          ],
          p[1],
          0.02,
        ),
      }),
    );
  }
}

/** An ellipsoid along x (pole to pole from -x to +x), mirrored for the right side. */
function ellipsoid(draft: MeshDraft, material: string, side: Side, centre: Vec3, radii: Vec3, skin: (p: Vec3) => Influences, rows: number, cols: number): void {
  const axes: [Vec3, Vec3, Vec3] = [
    [side * radii[0], 0, 0],
    [0, radii[1], 0],
    [0, 0, radii[2]],
  ];
  ellipsoidSurface(draft.part(material), [side * centre[0], centre[1], centre[2]], axes, { rows, cols }, (p) => ({ skin: skin(p) }));
}
