// What a built-in persona is made of: body proportions, face, hair, colours
// and outfit. Its id and name are the page's (interview/avatar/personas.ts).
import type { BuiltinPersonaId } from "../../interview/avatar/personas.ts";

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

export interface HairStyle {
  kind: "bun" | "short" | "bob";
  /** how far the hair stands off the crown, head units */
  thickness: number;
  /**
   * fringe over the azimuths from..to (radians, + towards the avatar's left);
   * reach and tip as parts of π from the crown, `slant` the extra reach at
   * the `from` end, `sweep` how far (radians) the tips swing sideways
   */
  fringe: { from: number; to: number; reach: number; clumps: number; tip: number; sweep: number; slant: number };
  /** extra stand-off over the forehead, as a part of the thickness */
  lift: number;
  /** how far down the sides and the back reach, as parts of π from the crown */
  sideReach: number;
  backReach: number;
  /** face-framing locks: how far down (part of π) and how wide (head units) */
  locks?: { reach: number; width: number };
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
  id: BuiltinPersonaId;
  name: string;
  body: BodyShape;
  face: FaceShape;
  hair: HairStyle;
  palette: Palette;
  outfit: Outfit;
}
