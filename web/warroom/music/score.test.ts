import { describe, expect, it } from "vitest";
import { chordAt, degreeNote, noteHz, stepSeconds, voicesAt } from "./score";
import { SCALES, WAR_TRACKS } from "./tracks";

const kinds = (track: Parameters<typeof voicesAt>[0], s: number) => voicesAt(track, s).map((v) => v.voice);
const find = (id: string) =>
  Object.values(WAR_TRACKS)
    .flat()
    .find((t) => t.id === id)!;

describe("score", () => {
  it("holds three tracks for each of the twelve modes, 36 distinct ids", () => {
    const all = Object.values(WAR_TRACKS).flat();
    expect(Object.keys(WAR_TRACKS)).toHaveLength(12);
    expect(Object.values(WAR_TRACKS).every((t) => t.length === 3)).toBe(true);
    expect(new Set(all.map((t) => t.id)).size).toBe(36);
    // every chord degree and arpeggio index points somewhere
    for (const t of all) expect(t.chords.every((c) => c.length > 0) && t.arp.length > 0).toBe(true);
  });

  it("forge opens with 熔核 at 124 bpm: a step lasts 60 / 124 / 4 s", () => {
    const [first] = WAR_TRACKS.forge;
    expect([first.name, first.bpm, first.style, first.leadWave]).toEqual(["熔核", 124, "techno", "sawtooth"]);
    expect(stepSeconds(first)).toBeCloseTo(0.121, 3);
  });

  it("takes the defaults for what a track leaves out", () => {
    expect(find("flat-2")).toMatchObject({ padLevel: 0.5, arpLevel: 0.4, bassLevel: 0.35, drumLevel: 0.5, noise: false });
    expect(find("radar-1")).toMatchObject({ noise: true, drumLevel: 0.3, scale: SCALES.minorPenta });
    expect(find("neural-g-3").padLevel).toBe(0.6);
  });

  it("an ambient track plays its pad only on every 32nd step, at each chord change", () => {
    const track = find("ring-1");
    const padSteps = Array.from({ length: 200 }, (_, s) => s).filter((s) => kinds(track, s).includes("pad"));
    expect(padSteps).toEqual([0, 32, 64, 96, 128, 160, 192]);
    expect(chordAt(track, 31)).toBe(track.chords[0]);
    expect(chordAt(track, 32)).toBe(track.chords[1]);
    expect(chordAt(track, 96)).toBe(track.chords[0]); // three chords, then round again
  });

  it.each([
    ["forge-1", 0, ["kick", "bass", "pad"]],
    ["forge-1", 1, ["arp"]],
    ["forge-1", 2, ["hat", "bass"]],
    ["flat-2", 4, ["snare", "bass"]],
    ["flat-2", 6, ["bass", "arp"]],
    ["flat-2", 8, ["kick", "bass"]],
    ["ring-2", 0, ["pad", "kick"]],
    ["ring-2", 2, ["arp"]],
    ["ring-2", 4, ["kick", "bass"]],
    ["flat-1", 0, ["pad", "kick", "bass"]],
    ["flat-1", 16, ["kick", "bass"]],
    ["flat-1", 8, ["arp", "bass"]],
    ["hive-3", 4, ["pluck"]],
    ["hive-3", 8, ["pluck", "bass"]],
  ])("%s step %i plays %j", (id, s, voices) => expect(kinds(find(id), s)).toEqual(voices));

  it("shifts the synthwave bass up a fourth in the second half of the bar", () => {
    const track = find("flat-2");
    const degrees = [0, 4, 8, 12].map((s) => voicesAt(track, s).find((v) => v.voice === "bass"));
    expect(degrees.map((v) => (v as { degree: number }).degree)).toEqual([-7, -7, -2, -2]);
  });

  it("a bass degree of −7 in a pentatonic scale is its fourth step two octaves below the root's octave", () => {
    const track = { root: 45, scale: SCALES.minorPenta };
    expect(degreeNote(track, -7)).toBe(45 + SCALES.minorPenta[3] - 24);
    expect(degreeNote(track, 0)).toBe(45);
    expect(degreeNote(track, 5)).toBe(57);
    expect(degreeNote(track, -1)).toBe(45 + 10 - 12);
    expect(noteHz(69)).toBe(440);
    expect(noteHz(57)).toBeCloseTo(220);
  });
});
