// What sounds on a step of a track, as data: the style tables of the
// sequencer, and the pitch of a scale degree.
import type { WarTrack } from "./tracks";

export type Voice =
  | { voice: "pad"; length: number }
  | { voice: "arp"; length: number }
  | { voice: "bass"; degree: number; length: number }
  | { voice: "kick"; strength: number }
  | { voice: "hat" }
  | { voice: "snare" }
  | { voice: "pluck" };

/** Seconds per step: a sixteenth note. */
export const stepSeconds = (track: Pick<WarTrack, "bpm">) => 60 / track.bpm / 4;

/** The chord of step s: a new chord every eight beats. */
export function chordAt(track: Pick<WarTrack, "chords">, s: number): readonly number[] {
  const q = Math.floor(s / 4);
  return track.chords[Math.floor(q / 8) % track.chords.length];
}

const SYNTH_BASS_SHIFT = [0, 0, 5, 5];

/** The voices that start on step s, in the order the style lists them. */
export function voicesAt(track: Pick<WarTrack, "style" | "chords">, s: number): Voice[] {
  const b = s % 16;
  const q = Math.floor(s / 4);
  const change = b === 0 && q % 8 === 0;
  const root = chordAt(track, s)[0];
  const v: Voice[] = [];
  switch (track.style) {
    case "ambient":
      if (change) v.push({ voice: "pad", length: 7.5 });
      if (s % 8 === 0) v.push({ voice: "arp", length: 0.6 });
      break;
    case "pulse":
      if (change) v.push({ voice: "pad", length: 3.6 });
      if (b % 4 === 0) v.push({ voice: "kick", strength: 0.5 });
      if (s % 4 === 2) v.push({ voice: "arp", length: 0.35 });
      if (b % 8 === 4) v.push({ voice: "bass", degree: root - 7, length: 0.4 });
      break;
    case "techno":
      if (b % 4 === 0) v.push({ voice: "kick", strength: 1 });
      if (b % 4 === 2) v.push({ voice: "hat" });
      if (b % 2 === 0) v.push({ voice: "bass", degree: root - 7 + (b % 8 === 6 ? 2 : 0), length: 0.22 });
      else v.push({ voice: "arp", length: 0.16 });
      if (change) v.push({ voice: "pad", length: 3.4 });
      break;
    case "synthwave":
      if (b % 8 === 0) v.push({ voice: "kick", strength: 0.9 });
      if (b === 4 || b === 12) v.push({ voice: "snare" });
      if (b % 2 === 0) v.push({ voice: "bass", degree: root - 7 + SYNTH_BASS_SHIFT[Math.floor(b / 4)], length: 0.24 });
      if (b % 2 === 1 || b % 8 === 6) v.push({ voice: "arp", length: 0.2 });
      if (change) v.push({ voice: "pad", length: 3.8 });
      break;
    case "cinematic":
      if (change) v.push({ voice: "pad", length: 7.2 });
      if (b === 0 && q % 4 === 0) v.push({ voice: "kick", strength: 0.55 });
      if (s % 16 === 8) v.push({ voice: "arp", length: 0.8 });
      if (b % 8 === 0) v.push({ voice: "bass", degree: root - 12, length: 0.9 });
      break;
    case "oriental":
      if (change) v.push({ voice: "pad", length: 6.5 });
      if (s % 4 === 0) v.push({ voice: "pluck" });
      if (b % 8 === 0) v.push({ voice: "bass", degree: root - 7, length: 0.5 });
      break;
  }
  return v;
}

/** The MIDI note of scale degree d; negative degrees count down whole octaves. */
export function degreeNote(track: Pick<WarTrack, "root" | "scale">, d: number): number {
  const n = track.scale.length;
  return track.root + track.scale[((d % n) + n) % n] + 12 * Math.floor(d / n);
}

export const noteHz = (m: number) => 440 * 2 ** ((m - 69) / 12);
