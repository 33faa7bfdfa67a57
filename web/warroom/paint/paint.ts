// One frame of a 2D mode; a key that is not a 2D mode paints nothing.
import type { FrameInput, Painted, Painter } from "./frame";
import { paintHive } from "./hive";
import { paintIon } from "./ion";
import { paintMatrix } from "./matrix";
import { paintRadar } from "./radar";
import { paintWaterfall } from "./waterfall";

const PAINTERS: Readonly<Record<string, Painter>> = {
  ion: paintIon,
  radar: paintRadar,
  matrix: paintMatrix,
  hive: paintHive,
  waterfall: paintWaterfall,
};

export function paintWarRoom2D(mode: string, frame: FrameInput): Painted | undefined {
  return Object.hasOwn(PAINTERS, mode) ? PAINTERS[mode](frame) : undefined;
}
