// The seven 3D mode builders by key; an unknown key builds the light grid.
import { buildFlat } from "./flat";
import { buildForge } from "./forge";
import { buildGrid } from "./grid";
import type { ModeBuilder } from "./mode";
import { buildNebula } from "./nebula";
import { buildNeural } from "./neural";
import { buildOrbit } from "./orbit";
import { buildRing } from "./ring";

const BUILDERS: Readonly<Record<string, ModeBuilder>> = {
  flat: buildFlat,
  ring: buildRing,
  neural: buildNeural,
  forge: buildForge,
  nebula: buildNebula,
  orbit: buildOrbit,
  grid: buildGrid,
};

export function modeBuilder(key: string): ModeBuilder {
  return Object.hasOwn(BUILDERS, key) ? BUILDERS[key] : buildGrid;
}
