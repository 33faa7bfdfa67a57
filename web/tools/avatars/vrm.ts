// The VRM 1.0 parts of a model: toon (MToon) materials, the humanoid bone
// map, expressions bound to the face's morph targets, eye look-at and meta.
import type { VRMCMaterialsMToon } from "@pixiv/types-vrmc-materials-mtoon-1.0";
import type { Expression, ExpressionPresetName, VRMCVRM } from "@pixiv/types-vrmc-vrm-1.0";
import { AVATAR_AUTHOR, AVATAR_COPYRIGHT, AVATAR_LICENSE_URL } from "../../interview/avatar/credits.ts";
import { BLINK_TARGETS, FACE_TARGETS, MOUTH_TARGETS } from "./face.ts";
import type { Vec3 } from "./geometry.ts";
import { sub } from "./geometry.ts";
import type { Rgb } from "./textures.ts";
import { hex } from "./textures.ts";
import type { BoneName } from "./skeleton.ts";

export interface MaterialSpec {
  name: string;
  /** "#rrggbb"; with a texture, both colours multiply its picture (lit and shaded side) */
  colour: string;
  shade: string;
  texture?: number;
  doubleSided?: boolean;
}

const toLinear = (c: number) => (c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4));
const linear = (colour: string): Rgb => hex(colour).map(toLinear) as Rgb;
const round = (x: number) => Math.round(x * 1e5) / 1e5;

export function mtoonMaterial(spec: MaterialSpec): Record<string, unknown> {
  const mtoon: VRMCMaterialsMToon = {
    specVersion: "1.0",
    transparentWithZWrite: false,
    renderQueueOffsetNumber: 0,
    shadeColorFactor: linear(spec.shade).map(round),
    shadingShiftFactor: -0.1,
    shadingToonyFactor: 0.8,
    giEqualizationFactor: 0.9,
    matcapFactor: [0, 0, 0],
    parametricRimColorFactor: [0, 0, 0],
    rimLightingMixFactor: 1,
    parametricRimFresnelPowerFactor: 5,
    parametricRimLiftFactor: 0,
    outlineWidthMode: "none",
    outlineWidthFactor: 0,
    outlineColorFactor: [0, 0, 0],
    outlineLightingMixFactor: 1,
    uvAnimationScrollXSpeedFactor: 0,
    uvAnimationScrollYSpeedFactor: 0,
    uvAnimationRotationSpeedFactor: 0,
  };
  if (spec.texture !== undefined) mtoon.shadeMultiplyTexture = { index: spec.texture };
  const pbr: Record<string, unknown> = { baseColorFactor: [...linear(spec.colour).map(round), 1], metallicFactor: 0, roughnessFactor: 1 };
  if (spec.texture !== undefined) pbr.baseColorTexture = { index: spec.texture };
  return {
    name: spec.name,
    pbrMetallicRoughness: pbr,
    alphaMode: "OPAQUE",
    doubleSided: spec.doubleSided ?? false,
    emissiveFactor: [0, 0, 0],
    extensions: { VRMC_materials_mtoon: mtoon },
  };
}

export interface VrmParts {
  name: string;
  bones: Readonly<Record<BoneName, number>>;
  /** rest positions, for the look-at origin */
  head: Vec3;
  eyes: { left: Vec3; right: Vec3 };
  faceNode: number;
  meshNodes: { body: number; face: number; hair: number };
}

/** The schema's expressions carry no "preset" field of their own (their key is the preset). */
type VrmExtension = Omit<VRMCVRM, "expressions"> & { expressions: { preset: Partial<Record<ExpressionPresetName, Omit<Expression, "preset">>> } };

export function vrmExtension({ name, bones, head, eyes, faceNode, meshNodes }: VrmParts): VrmExtension {
  const target = (morph: string) => {
    const index = FACE_TARGETS.indexOf(morph);
    if (index < 0) throw new Error(`no face morph ${morph}`);
    return { node: faceNode, index, weight: 1 };
  };
  const expression = (...morphs: string[]) =>
    ({ morphTargetBinds: morphs.map(target), isBinary: false, overrideBlink: "none", overrideLookAt: "none", overrideMouth: "none" }) as const;
  const mouth = Object.fromEntries(MOUTH_TARGETS.map((m) => [m, expression(m)]));
  const eyeMid: Vec3 = [(eyes.left[0] + eyes.right[0]) / 2, (eyes.left[1] + eyes.right[1]) / 2, (eyes.left[2] + eyes.right[2]) / 2];
  // eyes follow a small gaze shift almost one to one and stop before the iris leaves the white
  const range = { inputMaxValue: 25, outputScale: 10 };
  return {
    specVersion: "1.0",
    meta: {
      name,
      version: "1.0",
      authors: [AVATAR_AUTHOR],
      copyrightInformation: AVATAR_COPYRIGHT,
      licenseUrl: AVATAR_LICENSE_URL,
      avatarPermission: "onlyAuthor",
      allowExcessivelyViolentUsage: false,
      allowExcessivelySexualUsage: false,
      commercialUsage: "corporation",
      allowPoliticalOrReligiousUsage: false,
      allowAntisocialOrHateUsage: false,
      creditNotation: "unnecessary",
      allowRedistribution: false,
      modification: "allowModification",
    },
    humanoid: { humanBones: Object.fromEntries(Object.entries(bones).map(([bone, node]) => [bone, { node }])) },
    firstPerson: {
      meshAnnotations: [
        { node: meshNodes.body, type: "auto" },
        { node: meshNodes.face, type: "thirdPersonOnly" },
        { node: meshNodes.hair, type: "thirdPersonOnly" },
      ],
    },
    lookAt: {
      offsetFromHeadBone: sub(eyeMid, head).map(round),
      type: "bone",
      rangeMapHorizontalInner: range,
      rangeMapHorizontalOuter: range,
      rangeMapVerticalDown: range,
      rangeMapVerticalUp: range,
    },
    expressions: {
      preset: {
        blink: expression(BLINK_TARGETS.left, BLINK_TARGETS.right),
        blinkLeft: expression(BLINK_TARGETS.left),
        blinkRight: expression(BLINK_TARGETS.right),
        ...mouth,
      },
    },
  };
}
