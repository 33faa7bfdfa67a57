// The models are built in a T-pose; the stage lowers the arms.
import type { VRM } from "@pixiv/three-vrm";
import * as THREE from "three";

const ARM_DOWN = 1.25;

/** Lowers both upper arms; the other way round when that raised a hand (a model whose arms turn the other way). */
export function lowerArms(vrm: VRM): void {
  const left = vrm.humanoid.getNormalizedBoneNode("leftUpperArm");
  const right = vrm.humanoid.getNormalizedBoneNode("rightUpperArm");
  if (!left || !right) return;
  left.rotation.z = ARM_DOWN;
  right.rotation.z = -ARM_DOWN;
  vrm.update(0);
  const hand = vrm.humanoid.getRawBoneNode("leftHand")?.getWorldPosition(new THREE.Vector3());
  const arm = vrm.humanoid.getRawBoneNode("leftUpperArm")?.getWorldPosition(new THREE.Vector3());
  if (hand && arm && hand.y > arm.y + 0.03) {
    left.rotation.z = -ARM_DOWN;
    right.rotation.z = ARM_DOWN;
  }
  vrm.update(0);
}
