import { describe, expect, it } from "vitest";
import { WAR_RANDOM_SEED, seedWarRandom, warRandom } from "./random";

describe("warRandom", () => {
  it("runs the seeded sequence from 20261110", () => {
    seedWarRandom();
    expect(WAR_RANDOM_SEED).toBe(20261110);
    // state' = (state × 9301 + 49297) mod 233280, answered as state' / 233280
    expect([warRandom(), warRandom(), warRandom(), warRandom()].map((v) => Math.round(v * 233280))).toEqual([150527, 187644, 158461, 32018]);
  });

  it("repeats after reseeding and stays within [0, 1)", () => {
    seedWarRandom(7);
    const first = Array.from({ length: 500 }, warRandom);
    seedWarRandom(7);
    expect(Array.from({ length: 500 }, warRandom)).toEqual(first);
    expect(first.every((v) => v >= 0 && v < 1)).toBe(true);
    expect(new Set(first).size).toBeGreaterThan(400);
  });
});
