import { describe, expect, it } from "vitest";
import { SKY_EVERY, buildSplashScene, drawSplashFrame, seededRandom, splashCore, type Box } from "./splashScene";

interface Drawn {
  cleared: Box;
  points: { x: number; y: number; r: number }[];
}

/** A 2D context that records each frame's cleared rectangle and every point drawn at. */
function recordingContext(frames: Drawn[]): CanvasRenderingContext2D {
  const gradient = { addColorStop: () => undefined };
  const at = (x: number, y: number, r = 0) => frames.at(-1)!.points.push({ x, y, r });
  const calls: Record<string, (...a: number[]) => unknown> = {
    clearRect: (x, y, w, h) => void frames.push({ cleared: { x, y, w, h }, points: [] }),
    arc: (x, y, r) => at(x, y, r),
    moveTo: (x, y) => at(x, y),
    lineTo: (x, y) => at(x, y),
    createLinearGradient: () => gradient,
    createRadialGradient: () => gradient,
  };
  return new Proxy({} as CanvasRenderingContext2D, {
    get: (_, key) => calls[key as string] ?? (() => undefined),
    set: () => true,
  });
}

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

  it("draws the whole sky on every fifth frame and after a resize, and in between only the centre, which holds all that moves", () => {
    const frames: Drawn[] = [];
    const ctx = recordingContext(frames);
    const scene = buildSplashScene();
    const [width, height] = [1440, 900];
    for (let i = 0; i < 2 * SKY_EVERY; i++) drawSplashFrame(ctx, scene, width, height);
    drawSplashFrame(ctx, scene, 1024, 700);
    const whole = (w: number, h: number) => ({ x: 0, y: 0, w, h });
    const core = splashCore(scene, width, height);
    expect(core.w * core.h).toBeLessThan((width * height) / 4);
    expect(frames.map((f) => f.cleared)).toEqual([
      whole(width, height),
      ...Array(SKY_EVERY - 1).fill(core),
      whole(width, height),
      ...Array(SKY_EVERY - 1).fill(core),
      whole(1024, 700),
    ]);
    // a whole-sky frame draws every star; a centre frame draws nothing outside the centre
    expect(frames[0].points.filter((p) => p.r > 0 && p.r <= 2).length).toBeGreaterThanOrEqual(scene.stars.length);
    for (const f of frames.slice(1, SKY_EVERY)) {
      expect(f.points.length).toBeGreaterThan(0);
      for (const p of f.points) {
        expect(p.x + p.r).toBeGreaterThan(core.x);
        expect(p.x - p.r).toBeLessThan(core.x + core.w);
        expect(p.y + p.r).toBeGreaterThan(core.y);
        expect(p.y - p.r).toBeLessThan(core.y + core.h);
      }
    }
    // every ray, pulse and the glow at its widest lie wholly inside the centre
    for (const f of frames.slice(0, SKY_EVERY))
      for (const p of f.points.filter((q) => q.r === 0 || q.r > 2)) {
        expect(p.x - p.r).toBeGreaterThanOrEqual(core.x);
        expect(p.x + p.r).toBeLessThanOrEqual(core.x + core.w);
        expect(p.y - p.r).toBeGreaterThanOrEqual(core.y);
        expect(p.y + p.r).toBeLessThanOrEqual(core.y + core.h);
      }
  });
});
