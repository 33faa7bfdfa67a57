// The humanoid skeleton: bone hierarchy, rest positions (a T-pose facing +z,
// every bone unrotated) and the blending of skin weights along bone chains.
import type { Influences, Vec3 } from "./geometry.ts";
import { smoothstep } from "./geometry.ts";
import type { BodyShape } from "./shapes.ts";

/** Humanoid bone → parent bone; parents come first. */
export const BONE_PARENTS = {
  hips: null,
  spine: "hips",
  chest: "spine",
  upperChest: "chest",
  neck: "upperChest",
  head: "neck",
  leftEye: "head",
  rightEye: "head",
  leftShoulder: "upperChest",
  leftUpperArm: "leftShoulder",
  leftLowerArm: "leftUpperArm",
  leftHand: "leftLowerArm",
  rightShoulder: "upperChest",
  rightUpperArm: "rightShoulder",
  rightLowerArm: "rightUpperArm",
  rightHand: "rightLowerArm",
  leftUpperLeg: "hips",
  leftLowerLeg: "leftUpperLeg",
  leftFoot: "leftLowerLeg",
  leftToes: "leftFoot",
  rightUpperLeg: "hips",
  rightLowerLeg: "rightUpperLeg",
  rightFoot: "rightLowerLeg",
  rightToes: "rightFoot",
} as const satisfies Record<string, string | null>;

export type BoneName = keyof typeof BONE_PARENTS;
export const BONE_NAMES = Object.keys(BONE_PARENTS) as BoneName[];

export type Side = 1 | -1;
/** +1 is the avatar's left (+x), -1 its right. */
export const sideName = (side: Side, limb: string): BoneName => `${side > 0 ? "left" : "right"}${limb}` as BoneName;

export type Skeleton = Readonly<Record<BoneName, Vec3>>;

/** Rest positions (world space) of every bone. */
export function buildSkeleton(body: BodyShape, eyes: { left: Vec3; right: Vec3 }): Skeleton {
  const j = body.joints;
  const both = (x: number, y: number, z = 0) => ({ left: [x, y, z] as Vec3, right: [-x, y, z] as Vec3 });
  const shoulder = both(j.shoulder[0], j.shoulder[1]);
  const upperArm = both(j.upperArm[0], j.upperArm[1]);
  const lowerArm = both(j.lowerArmX, j.upperArm[1]);
  const hand = both(j.handX, j.upperArm[1]);
  const upperLeg = both(j.upperLeg[0], j.upperLeg[1]);
  const lowerLeg = both(j.lowerLeg[0], j.lowerLeg[1]);
  const foot = both(...j.foot);
  const toes = both(...j.toes);
  return {
    hips: [0, j.hips, 0],
    spine: [0, j.spine, 0],
    chest: [0, j.chest, 0],
    upperChest: [0, j.upperChest, 0],
    neck: [0, j.neck, j.neckZ],
    head: [0, j.head, j.neckZ],
    leftEye: eyes.left,
    rightEye: eyes.right,
    leftShoulder: shoulder.left,
    rightShoulder: shoulder.right,
    leftUpperArm: upperArm.left,
    rightUpperArm: upperArm.right,
    leftLowerArm: lowerArm.left,
    rightLowerArm: lowerArm.right,
    leftHand: hand.left,
    rightHand: hand.right,
    leftUpperLeg: upperLeg.left,
    rightUpperLeg: upperLeg.right,
    leftLowerLeg: lowerLeg.left,
    rightLowerLeg: lowerLeg.right,
    leftFoot: foot.left,
    rightFoot: foot.right,
    leftToes: toes.left,
    rightToes: toes.right,
  };
}

/**
 * Weights along a chain of joints at increasing positions `at`: a point
 * belongs to the bone whose segment holds it and blends into the next bone
 * over `blend` either side of the joint between them.
 */
export function chainWeights(chain: readonly (readonly [BoneName, number])[], at: number, blend: number): Influences {
  let owner = 0;
  while (owner + 1 < chain.length && at >= chain[owner + 1][1]) owner++;
  const weights: Record<string, number> = {};
  const put = (bone: BoneName, w: number) => {
    if (w > 0) weights[bone] = (weights[bone] ?? 0) + w;
  };
  // blend with the joint above the point's segment, or the one below it
  const next = chain[owner + 1];
  const prev = chain[owner - 1];
  const [bone, start] = chain[owner];
  if (next && at > next[1] - blend) {
    const t = smoothstep(next[1] - blend, next[1] + blend, at);
    put(bone, 1 - t);
    put(next[0], t);
  } else if (prev && at < start + blend) {
    const t = smoothstep(start - blend, start + blend, at);
    put(prev[0], 1 - t);
    put(bone, t);
  } else {
    put(bone, 1);
  }
  return weights;
}

/** Mixes two sets of influences: (1 - t) a + t b. */
export function blendInfluences(a: Influences, b: Influences, t: number): Influences {
  const out: Record<string, number> = {};
  for (const [bone, w] of Object.entries(a)) out[bone] = (out[bone] ?? 0) + w * (1 - t);
  for (const [bone, w] of Object.entries(b)) out[bone] = (out[bone] ?? 0) + w * t;
  return out;
}
