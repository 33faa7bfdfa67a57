import { describe, expect, it } from "vitest";
import { DEFAULT_CHOICE, MUSIC_STORAGE_KEY, parseChoice, readChoice, writeChoice } from "./choice";

describe("stored music choice", () => {
  it.each([
    ["nothing stored", null, DEFAULT_CHOICE],
    ["unreadable", "{on:", DEFAULT_CHOICE],
    ["not an object", "42", DEFAULT_CHOICE],
    ["null", "null", DEFAULT_CHOICE],
    ["out of range", '{"on":true,"idx":7,"vol":2}', { on: true, idx: 7, vol: 1 }],
    ["below range", '{"on":false,"idx":-4,"vol":-0.5}', { on: false, idx: 0, vol: 0 }],
    ["fractional index", '{"on":true,"idx":1.8,"vol":0.5}', { on: true, idx: 1, vol: 0.5 }],
    ["texts instead of values", '{"on":"true","idx":"2","vol":"0.9"}', { on: false, idx: 0, vol: 0.32 }],
    ["nulls", '{"on":null,"idx":null,"vol":null}', DEFAULT_CHOICE],
    ["infinite", '{"on":true,"idx":1e400,"vol":-1e400}', { on: true, idx: 0, vol: 0.32 }],
    ["fields missing", '{"on":true}', { on: true, idx: 0, vol: 0.32 }],
  ])("%s", (_, text, expected) => expect(parseChoice(text)).toEqual(expected));

  it("survives a storage that throws on read and on write", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("quota");
      },
    };
    expect(readChoice(broken)).toEqual(DEFAULT_CHOICE);
    expect(() => writeChoice({ on: true, idx: 1, vol: 0.5 }, broken)).not.toThrow();
  });

  it("writes the three fields under its key", () => {
    const kept = new Map<string, string>();
    writeChoice({ on: true, idx: 2, vol: 0.75 }, { setItem: (k, v) => void kept.set(k, v) });
    expect(JSON.parse(kept.get(MUSIC_STORAGE_KEY) ?? "")).toEqual({ on: true, idx: 2, vol: 0.75 });
  });
});
