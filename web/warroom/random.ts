// The seeded generator of the 2D painters: a linear congruential sequence, so
// particle layouts repeat every time a 2D mode is entered.

export const WAR_RANDOM_SEED = 20261110;

let state = WAR_RANDOM_SEED;

export function seedWarRandom(seed: number = WAR_RANDOM_SEED): void {
  state = seed;
}

/** The next number of the sequence, in [0, 1). */
export function warRandom(): number {
  state = (state * 9301 + 49297) % 233280;
  return state / 233280;
}
