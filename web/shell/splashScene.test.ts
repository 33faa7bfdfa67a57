import { describe, expect, it } from "vitest";
import { buildSplashScene, seededRandom } from "./splashScene";

describe("splash scene", () => {
  it("draws from the seeded generator", () => {
    const draw = seededRandom();
    const state1 = (20261110 * 9301 + 49297) % 233280;
    expect(draw()).toBe(state1 / 233280);
    expect(draw()).toBe(((state1 * 9301 + 49297) % 233280) / 233280);
  });

  it("lays out the same 90 stars and 26 rays of 2 pulses at every start", () => {
    const a = buildSplashScene();
    const b = buildSplashScene();
    expect(a).toEqual(b);
    expect(a.stars).toHaveLength(90);
    expect(a.rays).toHaveLength(26);
    expect(a.rays.every((r) => r.pulses.length === 2)).toBe(true);
    const first = seededRandom();
    expect(a.stars[0].x).toBe(first());
    expect(a.stars[0].y).toBe(first());
    expect(a.stars[0].r).toBeCloseTo(0.6 + first() * 1.4, 12);
    for (const s of a.stars) expect(s.r).toBeGreaterThanOrEqual(0.6);
    for (const [i, r] of a.rays.entries()) {
      expect(r.angle).toBeGreaterThanOrEqual((i / 26) * 2 * Math.PI);
      expect(r.angle).toBeLessThan((i / 26) * 2 * Math.PI + 0.3);
    }
  });
});
