import { describe, expect, it } from "vitest";
import { OUTFIT_RULES, recolorPixels, targetColour, type RecolorRule } from "./recolor";

const brisna = OUTFIT_RULES.brisna[0];

describe("target colour", () => {
  it.each([
    ["red at hue 0", 0, 0.5, [1, 0.5, 0.5]],
    ["green at hue 120", 120, 0.5, [0.5, 1, 0.5]],
    ["blue at hue 240", 240, 0.5, [0.5, 0.5, 1]],
    ["a full turn is hue 0", 360, 0.5, [1, 0.5, 0.5]],
    ["a negative hue turns back", -120, 0.5, [0.5, 0.5, 1]],
    ["brisna's blue between sectors", 215, 0.42, [0.58, 0.755, 1]],
    ["yellow at hue 60", 60, 1, [1, 1, 0]],
  ])("%s", (_, hue, sat, expected) => {
    targetColour({ hue, sat }).forEach((c, i) => expect(c).toBeCloseTo(expected[i], 6));
  });
});

describe("recolouring pixels", () => {
  // each case: RGBA in, RGBA out under brisna's rule (hue 215, sat 0.42, sMin 0.16, feather 0.08, vMul 0.9)
  it.each([
    ["saturation 0.16 stays", [200, 168, 168, 255], [200, 168, 168, 255]],
    ["grey stays", [120, 120, 120, 255], [120, 120, 120, 255]],
    ["black stays", [0, 0, 0, 255], [0, 0, 0, 255]],
    ["saturation 0.3 takes the full tint at 0.9 of its value", [200, 140, 140, 255], [104, 136, 180, 255]],
    ["saturation 0.24 already takes the full tint", [200, 152, 152, 255], [104, 136, 180, 255]],
    ["saturation 0.2 is half way", [200, 160, 160, 255], [152, 148, 170, 255]],
    ["alpha is kept", [200, 140, 140, 17], [104, 136, 180, 17]],
  ])("%s", (_, input, output) => {
    const pixels = new Uint8ClampedArray(input);
    recolorPixels(pixels, brisna);
    expect([...pixels]).toEqual(output);
  });

  it("caps the value at 1 and treats a feather of 0 as a step", () => {
    const rule: RecolorRule = { material: "x", hue: 0, sat: 1, sMin: 0.5, feather: 0, vMul: 2 };
    const pixels = new Uint8ClampedArray([255, 0, 0, 255, 200, 120, 120, 255, 200, 100, 100, 255]);
    recolorPixels(pixels, rule);
    // pure red: full value stays full; saturation 0.4 is below the step; 0.5 is at it and stays
    expect([...pixels]).toEqual([255, 0, 0, 255, 200, 120, 120, 255, 200, 100, 100, 255]);
    const above = new Uint8ClampedArray([200, 90, 90, 255]);
    recolorPixels(above, rule);
    expect([...above]).toEqual([255, 0, 0, 255]);
  });

  it("recolours every pixel of a longer run", () => {
    const pixels = new Uint8ClampedArray(4 * 1000).fill(0);
    for (let i = 0; i < pixels.length; i += 4) pixels.set([200, 140, 140, 255], i);
    recolorPixels(pixels, brisna);
    for (let i = 0; i < pixels.length; i += 4) expect([...pixels.subarray(i, i + 4)]).toEqual([104, 136, 180, 255]);
  });
});
