import type { Group } from "three";
import type { WarSnapshot } from "../modes";
import type { SceneKit } from "./kit";

/** What each 3D mode builder returns. */
export interface WarRoomSceneMode {
  /** The mode's root, added to the scene. */
  group: Group;
  cameraPos: readonly [number, number, number];
  /** Rebuilds the node objects from the snapshot. */
  sync(snapshot: WarSnapshot): void;
  /** Animates one frame: time and step in seconds. */
  tick(t: number, dt: number): void;
  /** Releases what the generic release of the group's geometries and materials does not reach. */
  dispose(): void;
}

export type ModeBuilder = (kit: SceneKit, random?: () => number) => WarRoomSceneMode;
