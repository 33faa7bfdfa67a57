// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { PulseLayer, arcLength, pulseDuration, pulsePhase, type LivePulse } from "./pulseLayer";

/** A straight arc of 7 points from the origin along x. */
const straight = (length: number) => {
  const arc = new Float32Array(21);
  for (let i = 0; i <= 6; i++) arc[3 * i] = (length * i) / 6;
  return arc;
};

function drawn(layer: PulseLayer) {
  const geometry = layer.points.geometry;
  const pos = geometry.getAttribute("position").array as Float32Array;
  const size = geometry.getAttribute("aSize").array as Float32Array;
  return { count: geometry.drawRange.count, headX: pos[0], trailX: [1, 2, 3, 4, 5].map((t) => pos[3 * t]), headSize: size[0] };
}

describe("pulse timing and travel", () => {
  it.each([
    { length: 40, travel: 300, life: 441.18 },
    { length: 150, travel: 750, life: 1102.94 },
    { length: 300, travel: 1000, life: 1470.59 },
  ])("an arc of length $length travels for $travel ms of a $life ms life", ({ length, travel, life }) => {
    const arc = straight(length);
    expect(arcLength(arc)).toBeCloseTo(length, 4);
    expect(pulseDuration(arc)).toBeCloseTo(life, 1);
    expect(pulseDuration(arc) * (0.82 - 0.14)).toBeCloseTo(travel, 4);
  });

  it("takes 100 units when a pulse has no arc", () => {
    expect(pulseDuration(undefined)).toBeCloseTo(500 / 0.68, 6);
  });

  it.each([
    { h: 0, travel: 0, fade: 1 },
    { h: 0.14, travel: 0, fade: 1 },
    { h: 0.48, travel: 0.5, fade: 1 },
    { h: 0.82, travel: 1, fade: 1 },
    { h: 0.91, travel: 1, fade: 0.5 },
    { h: 1.02, travel: 1, fade: 0 },
  ])("at life fraction $h: travel $travel, fade $fade", ({ h, travel, fade }) => {
    const phase = pulsePhase(h);
    expect(phase.travel).toBeCloseTo(travel, 6);
    expect(phase.fade).toBeCloseTo(fade, 6);
  });

  const live = (extra: Partial<LivePulse> = {}): LivePulse => ({ edgeId: "e", kind: "execute", startTime: 0, durationMs: pulseDuration(straight(40)), reversed: false, ...extra });

  it("waits at its origin, eases to the end, fades and is gone 80 ms after its life", () => {
    const layer = new PulseLayer(1);
    const arc = straight(40);
    const arrivals: number[] = [];
    layer.spawn(live());
    const at = (now: number) => {
      layer.frame(
        now,
        () => arc,
        (_p, fade) => arrivals.push(fade),
      );
      return drawn(layer);
    };
    expect(at(50).headX).toBeCloseTo(0, 5);
    const mid = at(0.48 * 441.18);
    expect(mid.headX).toBeCloseTo(20, 1);
    // the trail follows behind the head
    expect(mid.trailX.every((x, i) => x < (i === 0 ? mid.headX : mid.trailX[i - 1]))).toBe(true);
    expect(arrivals).toEqual([]);
    const arrived = at(0.9 * 441.18);
    expect(arrived.headX).toBeCloseTo(40, 4);
    expect(arrived.headSize).toBeLessThan(7.1);
    expect(arrivals.length).toBe(1);
    expect(at(441.18 + 79).count).toBe(0);
    expect(layer.count).toBe(1);
    at(441.18 + 81);
    expect(layer.count).toBe(0);
  });

  it("runs a reversed pulse from the end back to the start with its trail behind it", () => {
    const layer = new PulseLayer(1);
    const arc = straight(40);
    layer.spawn(live({ reversed: true }));
    layer.frame(
      30,
      () => arc,
      () => undefined,
    );
    expect(drawn(layer).headX).toBeCloseTo(40, 4);
    layer.frame(
      0.48 * 441.18,
      () => arc,
      () => undefined,
    );
    const mid = drawn(layer);
    expect(mid.headX).toBeCloseTo(20, 1);
    expect(mid.trailX[0]).toBeGreaterThan(mid.headX);
    layer.frame(
      0.9 * 441.18,
      () => arc,
      () => undefined,
    );
    expect(drawn(layer).headX).toBeCloseTo(0, 4);
  });

  it("keeps 192 pulses at most, dropping the oldest, and clears one run", () => {
    const layer = new PulseLayer(1);
    for (let i = 0; i < 200; i++) layer.spawn(live({ edgeId: `e${i}`, runKey: i % 2 ? "odd" : "even" }));
    expect(layer.count).toBe(192);
    expect(layer.highWater).toBe(192);
    layer.clearRun("odd");
    expect(layer.count).toBe(96);
  });
});
