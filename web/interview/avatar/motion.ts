// The avatar's motion as plain functions of time: breathing, blinking, eye
// saccades, head sway and the mouth. The engine applies them to the model
// every frame; nothing here touches three.js.

export type Rng = () => number;

export const VOWELS = ["aa", "ih", "ou", "ee", "oh"] as const;
export type Vowel = (typeof VOWELS)[number];
export type MouthWeights = Record<Vowel, number>;

export interface SpeechLine {
  startMs: number;
  endMs: number;
  text: string;
}

/** Spine x rotation at frame time t (ms). */
export const breathing = (t: number): number => 0.018 * Math.sin((2 * Math.PI * t) / 4000);

const BLINK_CLOSE_MS = 80;
const BLINK_OPEN_MS = 160;

/** How closed the eyes are d ms after a blink began. */
export function blinkWeight(d: number): number {
  if (d < 0 || d >= BLINK_CLOSE_MS + BLINK_OPEN_MS) return 0;
  return d < BLINK_CLOSE_MS ? d / BLINK_CLOSE_MS : 1 - (d - BLINK_CLOSE_MS) / BLINK_OPEN_MS;
}

/** Blinks every 2 to 6 s, now and then a second one soon after. */
export class BlinkClock {
  private due: number;
  private starts: number[] = [];

  constructor(
    private readonly rng: Rng,
    mountedAt: number,
  ) {
    this.due = mountedAt + this.gap();
  }

  private gap(): number {
    return 2000 + 4000 * this.rng();
  }

  /** The blink weight at t; blinks that fall due start at t. */
  weight(t: number): number {
    if (t >= this.due) {
      this.starts.push(t);
      if (this.rng() < 0.1) this.starts.push(t + 240 + 150 + 200 * this.rng());
      this.due = t + this.gap();
    }
    this.starts = this.starts.filter((s) => t - s < BLINK_CLOSE_MS + BLINK_OPEN_MS);
    return this.starts.reduce((w, s) => Math.max(w, blinkWeight(t - s)), 0);
  }
}

const SACCADE_X = (5 * Math.PI) / 180;

/** Small gaze shifts (radians) drawn every 0.8 to 3 s, eased toward. */
export class Saccades {
  private next: number;
  private target = { x: 0, y: 0 };
  readonly shift = { x: 0, y: 0 };

  constructor(
    private readonly rng: Rng,
    startAt: number,
  ) {
    this.next = startAt + this.gap();
  }

  private gap(): number {
    return 800 + 2200 * this.rng();
  }

  step(t: number, dt: number): { x: number; y: number } {
    if (t >= this.next) {
      this.target = { x: (2 * this.rng() - 1) * SACCADE_X, y: (2 * this.rng() - 1) * SACCADE_X * 0.6 };
      this.next = t + this.gap();
    }
    const k = Math.min(1, dt / 120);
    this.shift.x += (this.target.x - this.shift.x) * k;
    this.shift.y += (this.target.y - this.shift.y) * k;
    return this.shift;
  }
}

/** The resting gaze point moved by the shift, seen from 1.2 m. */
export function gazePoint(rest: readonly [number, number, number], shift: { x: number; y: number }): [number, number, number] {
  return [rest[0] + 1.2 * Math.tan(shift.x), rest[1] + 1.2 * Math.tan(shift.y), rest[2]];
}

export const closedMouth = (): MouthWeights => ({ aa: 0, ih: 0, ou: 0, ee: 0, oh: 0 });

/** The line being spoken e ms into the speech, with its index. */
export function speakingLine(lines: readonly SpeechLine[], e: number): { line: SpeechLine; index: number } | undefined {
  const index = lines.findIndex((l) => l.startMs <= e && e < l.endMs);
  return index < 0 ? undefined : { line: lines[index], index };
}

/** Opening and closing every 500 ms, p ms into a line. */
export function syllableEnvelope(p: number): number {
  const q = ((p % 500) + 500) % 500;
  const w = q < 250 ? Math.sin((q / 250) * (Math.PI / 2)) : Math.cos(((q - 250) / 250) * (Math.PI / 2));
  return Math.min(1, Math.max(0, w));
}

/** Audio level (RMS, 0..1) below which the mouth stays shut, and the level that opens it fully. */
export const LEVEL_GATE = 0.012;
export const LEVEL_FULL = 0.14;

/** How far the mouth opens at an audio level. */
export function levelOpening(level: number): number {
  return Math.min(1, Math.max(0, (level - LEVEL_GATE) / (LEVEL_FULL - LEVEL_GATE)));
}

/**
 * The mouth shapes e ms into the speech. The vowel comes from the spoken
 * line's index; how far it opens comes from the audio level when speech audio
 * is playing (`opening`, 0..1), else from the syllable envelope of the line.
 * Audio without subtitle lines opens "aa".
 */
export function mouthShape(lines: readonly SpeechLine[] | null, e: number, opening: number | null): MouthWeights {
  const mouth = closedMouth();
  const spoken = lines && lines.length > 0 ? speakingLine(lines, e) : undefined;
  if (opening !== null) {
    mouth[spoken ? VOWELS[spoken.index % 5] : "aa"] = Math.min(1, Math.max(0, opening));
    return mouth;
  }
  if (spoken) mouth[VOWELS[spoken.index % 5]] = syllableEnvelope(e - spoken.line.startMs);
  return mouth;
}

const SETTLE_MS = 500;

/** How much of its motion the figure keeps `quietMs` after it last had a reason to move: fading from all to none. */
export const liveliness = (quietMs: number): number => Math.min(1, Math.max(0, 1 - quietMs / SETTLE_MS));

/** Head yaw and pitch (radians) while speaking or at rest. */
export function headSway(t: number, speaking: boolean): { yaw: number; pitch: number } {
  if (speaking) return { yaw: 0.035 * Math.sin(t / 1700) + 0.012 * Math.sin(t / 620), pitch: 0.02 * Math.sin(t / 2300) };
  return { yaw: 0.012 * Math.sin(t / 3100), pitch: 0 };
}

/**
 * Follows an audio level meter: opens quickly, closes a little slower, and
 * counts as playing only while sound came within the last 400 ms, so the
 * subtitle envelope takes over when no speech audio plays.
 */
export class LevelFollower {
  private opening = 0;
  private lastLoud = -Infinity;

  step(level: number, t: number, dt: number): number | null {
    const target = levelOpening(level);
    if (target > 0) this.lastLoud = t;
    const k = Math.min(1, dt / (target > this.opening ? 40 : 90));
    this.opening += (target - this.opening) * k;
    return t - this.lastLoud < 400 ? this.opening : null;
  }
}
