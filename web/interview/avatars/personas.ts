// The three built-in personas: body proportions, face, hair and outfit. The
// outfit material names are the ones the stage's recolouring rules target.
import type { HairStyle } from "./hair.ts";

export type PersonaId = "velka" | "tovan" | "brisna";

/** Table rows: torso [y, half width, front depth, back depth]; limbs [position along, radius]. */
type Rows = readonly (readonly number[])[];

export interface BodyShape {
  /** crown height and chin-to-crown head height, metres */
  height: number;
  head: number;
  joints: {
    hips: number;
    spine: number;
    chest: number;
    upperChest: number;
    neck: number;
    head: number;
    neckZ: number;
    shoulder: readonly [number, number];
    upperArm: readonly [number, number];
    lowerArmX: number;
    handX: number;
    upperLeg: readonly [number, number];
    lowerLeg: readonly [number, number];
    foot: readonly [number, number, number];
    toes: readonly [number, number, number];
  };
  torso: Rows;
  /** forward bulge of the chest, its height and distance from the midline */
  bust: { depth: number; y: number; x: number };
  neckRadius: number;
  /** [x from the midline, radius] from inside the shoulder to the wrist */
  arm: Rows;
  /** [y, radius] from the ankle up into the hips */
  leg: Rows;
  hand: { length: number; width: number; thickness: number };
  shoe: { length: number; width: number; height: number };
}

export interface FaceShape {
  /** a broader head and jaw, a longer nose, larger ears */
  masculine: boolean;
  /** eye width and height as parts of the head height */
  eyeWidth: number;
  eyeHeight: number;
  /** outer corner up (+) or down */
  eyeTilt: number;
  eyeSpacing: number;
  eyeY: number;
  /** iris radius as a part of the eye width */
  iris: number;
  mouthWidth: number;
  browArch: number;
  browY: number;
  /** the outer flick of the upper lash line */
  lashFlick: number;
  ears: boolean;
  /** frame colour of a pair of glasses */
  glasses?: string;
}

export interface Palette {
  skin: string;
  skinShade: string;
  blush: string;
  lash: string;
  brow: string;
  iris: string;
  irisDeep: string;
  hair: string;
  hairShade: string;
  hairLight: string;
}

export type TopPattern = "blazer" | "suit" | "hoodie";

export interface Outfit {
  /** the recolourable material of the upper garment */
  material: "outfit_top" | "outfit";
  pattern: TopPattern;
  fabric: string;
  fabricShade: string;
  /** low-saturation details the recolouring leaves alone: shirt, stitching, zip */
  inner: string;
  trim: string;
  accent: string;
  bottom: { kind: "skirt" | "trousers"; colour: string; hem: number; flare: number };
  legwear: string;
  socks?: { colour: string; top: number };
  shoes: string;
  collar?: string;
}

export interface Persona {
  id: PersonaId;
  name: string;
  body: BodyShape;
  face: FaceShape;
  hair: HairStyle;
  palette: Palette;
  outfit: Outfit;
}

const femaleBody: BodyShape = {
  height: 1.62,
  head: 0.23,
  joints: {
    hips: 0.9,
    spine: 0.99,
    chest: 1.1,
    upperChest: 1.22,
    neck: 1.36,
    head: 1.39 + 0.43 * 0.23,
    neckZ: -0.008,
    shoulder: [0.035, 1.31],
    upperArm: [0.14, 1.305],
    lowerArmX: 0.39,
    handX: 0.615,
    upperLeg: [0.085, 0.86],
    lowerLeg: [0.078, 0.47],
    foot: [0.074, 0.075, -0.01],
    toes: [0.074, 0.02, 0.1],
  },
  torso: [
    [0.775, 0.05, 0.04, 0.045],
    [0.79, 0.12, 0.07, 0.08],
    [0.84, 0.158, 0.083, 0.094],
    [0.92, 0.158, 0.078, 0.09],
    [1.0, 0.13, 0.068, 0.074],
    [1.07, 0.117, 0.066, 0.066],
    [1.14, 0.126, 0.07, 0.068],
    [1.2, 0.14, 0.074, 0.07],
    [1.26, 0.142, 0.072, 0.07],
    [1.3, 0.14, 0.064, 0.064],
    [1.328, 0.122, 0.056, 0.059],
    [1.35, 0.1, 0.05, 0.054],
    [1.364, 0.065, 0.045, 0.048],
    [1.372, 0.05, 0.042, 0.045],
  ],
  bust: { depth: 0.022, y: 1.2, x: 0.068 },
  neckRadius: 0.042,
  arm: [
    [0.07, 0.036],
    [0.15, 0.041],
    [0.26, 0.038],
    [0.39, 0.032],
    [0.46, 0.034],
    [0.6, 0.025],
    [0.625, 0.025],
  ],
  leg: [
    [0.06, 0.031],
    [0.12, 0.036],
    [0.3, 0.053],
    [0.47, 0.046],
    [0.62, 0.064],
    [0.8, 0.079],
    [0.9, 0.07],
  ],
  hand: { length: 0.165, width: 0.078, thickness: 0.036 },
  shoe: { length: 0.22, width: 0.078, height: 0.075 },
};

const maleBody: BodyShape = {
  height: 1.78,
  head: 0.238,
  joints: {
    hips: 0.98,
    spine: 1.07,
    chest: 1.2,
    upperChest: 1.33,
    neck: 1.495,
    head: 1.542 + 0.43 * 0.238,
    neckZ: -0.01,
    shoulder: [0.045, 1.44],
    upperArm: [0.19, 1.44],
    lowerArmX: 0.475,
    handX: 0.735,
    upperLeg: [0.095, 0.94],
    lowerLeg: [0.09, 0.52],
    foot: [0.088, 0.08, -0.012],
    toes: [0.088, 0.022, 0.125],
  },
  torso: [
    [0.85, 0.05, 0.045, 0.05],
    [0.865, 0.13, 0.075, 0.085],
    [0.92, 0.155, 0.086, 0.096],
    [1.01, 0.152, 0.086, 0.09],
    [1.11, 0.148, 0.088, 0.088],
    [1.22, 0.158, 0.094, 0.09],
    [1.32, 0.172, 0.1, 0.092],
    [1.39, 0.182, 0.095, 0.09],
    [1.435, 0.182, 0.08, 0.08],
    [1.465, 0.158, 0.07, 0.072],
    [1.488, 0.13, 0.062, 0.065],
    [1.503, 0.085, 0.057, 0.06],
    [1.512, 0.062, 0.054, 0.056],
  ],
  bust: { depth: 0, y: 1.3, x: 0.08 },
  neckRadius: 0.053,
  arm: [
    [0.1, 0.043],
    [0.2, 0.051],
    [0.32, 0.047],
    [0.475, 0.039],
    [0.55, 0.041],
    [0.72, 0.03],
    [0.745, 0.03],
  ],
  leg: [
    [0.065, 0.036],
    [0.13, 0.042],
    [0.33, 0.058],
    [0.52, 0.052],
    [0.68, 0.07],
    [0.86, 0.084],
    [0.97, 0.076],
  ],
  hand: { length: 0.19, width: 0.09, thickness: 0.04 },
  shoe: { length: 0.27, width: 0.092, height: 0.085 },
};

/** A body of the same build, `k` times the size (widths by `k * w`). */
function scaled(body: BodyShape, k: number, w: number, head: number): BodyShape {
  const xy = (x: number) => x * k * w;
  const chin = body.height * k - head;
  return {
    ...body,
    height: body.height * k,
    head,
    joints: {
      hips: body.joints.hips * k,
      spine: body.joints.spine * k,
      chest: body.joints.chest * k,
      upperChest: body.joints.upperChest * k,
      neck: body.joints.neck * k,
      head: chin + 0.43 * head,
      neckZ: body.joints.neckZ * k,
      shoulder: [xy(body.joints.shoulder[0]), body.joints.shoulder[1] * k],
      upperArm: [xy(body.joints.upperArm[0]), body.joints.upperArm[1] * k],
      lowerArmX: xy(body.joints.upperArm[0]) + (body.joints.lowerArmX - body.joints.upperArm[0]) * k,
      handX: xy(body.joints.upperArm[0]) + (body.joints.handX - body.joints.upperArm[0]) * k,
      upperLeg: [xy(body.joints.upperLeg[0]), body.joints.upperLeg[1] * k],
      lowerLeg: [xy(body.joints.lowerLeg[0]), body.joints.lowerLeg[1] * k],
      foot: [xy(body.joints.foot[0]), body.joints.foot[1] * k, body.joints.foot[2] * k],
      toes: [xy(body.joints.toes[0]), body.joints.toes[1] * k, body.joints.toes[2] * k],
    },
    torso: body.torso.map(([y, hw, df, db]) => [y * k, xy(hw), xy(df), xy(db)]),
    bust: { depth: body.bust.depth * k * w, y: body.bust.y * k, x: xy(body.bust.x) },
    neckRadius: xy(body.neckRadius),
    arm: body.arm.map(([x, r]) => [xy(body.joints.upperArm[0]) + (x - body.joints.upperArm[0]) * k, xy(r)]),
    leg: body.leg.map(([y, r]) => [y * k, xy(r)]),
    hand: { length: body.hand.length * k, width: body.hand.width * k, thickness: body.hand.thickness * k },
    shoe: { length: body.shoe.length * k, width: body.shoe.width * k, height: body.shoe.height * k },
  };
}

const velka: Persona = {
  id: "velka",
  name: "Velka",
  body: femaleBody,
  face: {
    masculine: false,
    eyeWidth: 0.12,
    eyeHeight: 0.125,
    eyeTilt: 0.012,
    eyeSpacing: 0.142,
    eyeY: -0.035,
    iris: 0.39,
    mouthWidth: 0.075,
    browArch: 0.018,
    browY: 0.085,
    lashFlick: 0.022,
    ears: true,
  },
  hair: {
    kind: "bun",
    thickness: 0.06,
    fringe: { from: -1.0, to: 0.55, reach: 0.3, clumps: 7, tip: 0.1, sweep: -0.3, slant: 0.1 },
    lift: 0.3,
    sideReach: 0.5,
    backReach: 0.74,
    locks: { reach: 0.8, width: 0.09 },
  },
  palette: {
    skin: "#efc6b0",
    skinShade: "#d39a86",
    blush: "#f2a7a0",
    lash: "#2b1d1d",
    brow: "#4a2e26",
    iris: "#7a4a2e",
    irisDeep: "#2e1a12",
    hair: "#3b2420",
    hairShade: "#22130f",
    hairLight: "#6b4538",
  },
  outfit: {
    material: "outfit_top",
    pattern: "blazer",
    fabric: "#8a2e3f",
    fabricShade: "#5e1c29",
    inner: "#f3f1ee",
    trim: "#d9d4cf",
    accent: "#c9a45a",
    bottom: { kind: "skirt", colour: "#34333a", hem: 0.56, flare: 0.02 },
    legwear: "#caa89a",
    shoes: "#1f1c1f",
    collar: "#f3f1ee",
  },
};

const tovan: Persona = {
  id: "tovan",
  name: "Tovan",
  body: maleBody,
  face: {
    masculine: true,
    eyeWidth: 0.115,
    eyeHeight: 0.085,
    eyeTilt: -0.004,
    eyeSpacing: 0.145,
    eyeY: -0.045,
    iris: 0.36,
    mouthWidth: 0.085,
    browArch: 0.008,
    browY: 0.06,
    lashFlick: 0.006,
    ears: true,
    glasses: "#34363d",
  },
  hair: {
    kind: "short",
    thickness: 0.07,
    fringe: { from: -0.85, to: 0.85, reach: 0.28, clumps: 7, tip: 0.035, sweep: 0.42, slant: 0.05 },
    lift: 0.8,
    sideReach: 0.46,
    backReach: 0.66,
  },
  palette: {
    skin: "#e3b597",
    skinShade: "#bf8c70",
    blush: "#e5ab98",
    lash: "#241a18",
    brow: "#2c201c",
    iris: "#4a3426",
    irisDeep: "#1d130e",
    hair: "#2a2220",
    hairShade: "#161110",
    hairLight: "#4d403a",
  },
  outfit: {
    material: "outfit_top",
    pattern: "suit",
    fabric: "#7d6446",
    fabricShade: "#54412c",
    inner: "#eef0f2",
    trim: "#3b3f46",
    accent: "#3b3f46",
    bottom: { kind: "trousers", colour: "#3a3b40", hem: 0.1, flare: 0 },
    legwear: "#3a3b40",
    shoes: "#4a3424",
    collar: "#eef0f2",
  },
};

const brisna: Persona = {
  id: "brisna",
  name: "Brisna",
  body: scaled(femaleBody, 0.95, 0.96, 0.226),
  face: {
    masculine: false,
    eyeWidth: 0.128,
    eyeHeight: 0.14,
    eyeTilt: 0.004,
    eyeSpacing: 0.14,
    eyeY: -0.04,
    iris: 0.41,
    mouthWidth: 0.07,
    browArch: 0.014,
    browY: 0.075,
    lashFlick: 0.014,
    ears: false,
  },
  hair: {
    kind: "bob",
    thickness: 0.075,
    fringe: { from: -1.0, to: 1.0, reach: 0.4, clumps: 11, tip: 0.07, sweep: 0.04, slant: 0 },
    lift: 0.15,
    sideReach: 0.86,
    backReach: 0.8,
  },
  palette: {
    skin: "#f2cbb6",
    skinShade: "#d9a08c",
    blush: "#f59c94",
    lash: "#2a1c1a",
    brow: "#7a4a30",
    iris: "#3f7f6a",
    irisDeep: "#173a30",
    hair: "#b0683a",
    hairShade: "#7a4024",
    hairLight: "#d9935c",
  },
  outfit: {
    material: "outfit",
    pattern: "hoodie",
    fabric: "#e56a4a",
    fabricShade: "#b4472f",
    inner: "#f5f3ef",
    trim: "#f5f3ef",
    accent: "#f2c440",
    bottom: { kind: "skirt", colour: "#2f3a46", hem: 0.62, flare: 0.045 },
    legwear: "#f2cbb6",
    socks: { colour: "#f2f1ee", top: 0.36 },
    shoes: "#f2f1ee",
  },
};

export const PERSONAS: readonly Persona[] = [velka, tovan, brisna];
