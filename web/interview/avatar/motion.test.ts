import { describe, expect, it } from "vitest";
import { BlinkClock, blinkWeight, closedMouth, LevelFollower, levelOpening, LEVEL_FULL, LEVEL_GATE, liveliness, mouthShape, Saccades, type SpeechLine } from "./motion";

/** Six subtitle lines of 800 ms with 200 ms gaps: line i runs from 1000 i to 1000 i + 800. */
const LINES: SpeechLine[] = Array.from({ length: 6 }, (_, i) => ({ startMs: 1000 * i, endMs: 1000 * i + 800, text: `第${i + 1}句` }));

/** A source that hands out the given numbers in turn, then the last one. */
const sequence = (...values: number[]) => {
  let i = 0;
  return () => values[Math.min(i++, values.length - 1)];
};

describe("mouth from subtitle lines", () => {
  it.each([
    ["first line opens aa", 125, "aa", Math.SQRT1_2],
    ["fully open a quarter second in", 250, "aa", 1],
    ["closing again", 375, "aa", Math.SQRT1_2],
    ["shut at the syllable's end, opening anew", 500, "aa", 0],
    ["second line is ih", 1125, "ih", Math.SQRT1_2],
    ["third line is ou", 2250, "ou", 1],
    ["fourth ee", 3250, "ee", 1],
    ["fifth oh", 4250, "oh", 1],
    ["sixth is aa again", 5250, "aa", 1],
  ])("%s", (_, e, vowel, weight) => {
    const mouth = mouthShape(LINES, e, null);
    expect(mouth[vowel as keyof typeof mouth]).toBeCloseTo(weight, 6);
    for (const [v, w] of Object.entries(mouth)) if (v !== vowel) expect(w).toBe(0);
  });

  it.each([
    ["between two lines", 900],
    ["before the first line", -10],
    ["after the last line", 5800],
  ])("is closed %s", (_, e) => {
    expect(mouthShape(LINES, e, null)).toEqual(closedMouth());
  });

  it("is closed without lines", () => {
    expect(mouthShape(null, 250, null)).toEqual(closedMouth());
    expect(mouthShape([], 250, null)).toEqual(closedMouth());
  });
});

describe("mouth from the audio level", () => {
  it.each([
    ["the spoken line's vowel opens as far as the sound", LINES, 2100, 0.6, { ou: 0.6 }],
    ["sound between lines still opens the mouth, as aa", LINES, 900, 0.4, { aa: 0.4 }],
    ["sound without lines opens aa", null, 0, 0.8, { aa: 0.8 }],
    ["a quiet moment of playing audio shuts the mouth even inside a line", LINES, 250, 0, {}],
  ] as const)("%s", (_, lines, e, opening, expected) => {
    expect(mouthShape(lines, e, opening)).toEqual({ ...closedMouth(), ...expected });
  });

  it.each([
    ["silence", 0, 0],
    ["at the gate", LEVEL_GATE, 0],
    ["half way", (LEVEL_GATE + LEVEL_FULL) / 2, 0.5],
    ["at full", LEVEL_FULL, 1],
    ["above full", 0.9, 1],
  ])("opening at %s", (_, level, opening) => {
    expect(levelOpening(level)).toBeCloseTo(opening, 6);
  });

  it("follows the level only while sound came in the last 400 ms", () => {
    const follow = new LevelFollower();
    expect(follow.step(0, 0, 16)).toBeNull();
    const loud = follow.step(LEVEL_FULL, 16, 16)!;
    expect(loud).toBeGreaterThan(0.3);
    // it opens further while the sound lasts and eases shut after it
    expect(follow.step(LEVEL_FULL, 60, 44)).toBe(1);
    const closing = follow.step(0, 76, 16)!;
    expect(closing).toBeGreaterThan(0);
    expect(closing).toBeLessThan(1);
    expect(follow.step(0, 300, 200)).toBeCloseTo(0, 1);
    expect(follow.step(0, 460, 160)).toBeNull();
  });
});

describe("blinking", () => {
  it.each([
    [-1, 0],
    [0, 0],
    [40, 0.5],
    [80, 1],
    [160, 0.5],
    [240, 0],
    [300, 0],
  ])("%i ms into a blink the weight is %d", (d, w) => {
    expect(blinkWeight(d)).toBeCloseTo(w, 6);
  });

  it("blinks 2 to 6 s apart, starting when a frame finds it due", () => {
    const clock = new BlinkClock(sequence(0.5), 1000);
    // due at 1000 + 2000 + 4000 × 0.5
    expect(clock.weight(4999)).toBe(0);
    expect(clock.weight(5010)).toBe(0);
    expect(clock.weight(5050)).toBeCloseTo(0.5, 6);
    expect(clock.weight(5090)).toBe(1);
    expect(clock.weight(5250)).toBe(0);
    // the next one 4 s after this one began
    expect(clock.weight(9000)).toBe(0);
    expect(clock.weight(9020)).toBe(0);
    expect(clock.weight(9100)).toBe(1);
  });

  it("now and then follows with a second blink", () => {
    // first gap 0 → due at 2000; the draw 0.05 asks for a second blink 240 + 150 + 200 × 0.5 ms later
    const clock = new BlinkClock(sequence(0, 0.05, 0.5, 0.9), 0);
    expect(clock.weight(2000)).toBe(0);
    expect(clock.weight(2080)).toBe(1);
    expect(clock.weight(2300)).toBe(0);
    expect(clock.weight(2490 + 80)).toBe(1);
    expect(clock.weight(2490 + 240)).toBe(0);
  });

  it("never blinks twice in a row by chance when the draw is above 0.1", () => {
    const clock = new BlinkClock(sequence(0, 0.1, 0.5), 0);
    clock.weight(2000);
    for (let t = 2240; t < 4000; t += 20) expect(clock.weight(t)).toBe(0);
  });
});

describe("saccades", () => {
  it("draws a gaze shift within 5° across and 3° up and eases toward it", () => {
    const s = new Saccades(sequence(0, 1, 0), 0);
    // due at 800; x = +5°, y = -3°
    expect(s.step(100, 16)).toEqual({ x: 0, y: 0 });
    const half = s.step(800, 60);
    expect(half.x).toBeCloseTo(((5 * Math.PI) / 180) * 0.5, 6);
    expect(half.y).toBeCloseTo(((-3 * Math.PI) / 180) * 0.5, 6);
    const there = s.step(900, 200);
    expect(there.x).toBeCloseTo((5 * Math.PI) / 180, 6);
  });
});

describe("settling", () => {
  it.each<[number, number]>([
    [-10, 1],
    [0, 1],
    [250, 0.5],
    [500, 0],
    [5000, 0],
  ])("%i ms after its last reason to move the figure keeps %d of its motion", (quiet, life) => {
    expect(liveliness(quiet)).toBeCloseTo(life, 6);
  });
});
