// The war room's music engine, one per page: builds the bus on first play,
// schedules notes ahead on the audio clock from a single 25 ms timer, and
// gives the audio context back when the war room is left.
import { DEFAULT_VOLUME, clampVolume } from "./choice";
import { Sequencer, buildBus, noiseBuffer, startNoiseBed, type MusicBus } from "./sequencer";
import type { WarTrack } from "./tracks";

export const SCHEDULE_MS = 25;
export const LOOK_AHEAD_S = 0.15;
const FIRST_STEP_S = 0.08;

/** What the engine takes from the page; tests hand it fakes. */
export interface MusicEnvironment {
  createContext(): AudioContext;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  random(): number;
}

/** The page's own timers and random source around a context factory. */
export function musicEnvironment(createContext: () => AudioContext, random: () => number = Math.random): MusicEnvironment {
  return {
    createContext,
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    random,
  };
}

const pageEnvironment = musicEnvironment(() => new AudioContext());

export interface MusicStatus {
  playing: boolean;
  step: number;
  trackId: string;
}

export class WarRoomMusic {
  private ctx: AudioContext | undefined;
  private bus: MusicBus | undefined;
  private noise: AudioBuffer | undefined;
  private sequencer: Sequencer | undefined;
  private stopNoiseBed: (() => void) | undefined;
  private timer: unknown;
  private closeTimer: unknown;
  private track: WarTrack | undefined;
  private volume = DEFAULT_VOLUME;
  private playing = false;
  /** Bumped by every play and stop, so a play that resumes late can tell it was overtaken. */
  private generation = 0;

  constructor(private readonly env: MusicEnvironment = pageEnvironment) {}

  /** Stops what plays, resumes a suspended context (waiting for it), then starts `track` from step 0. */
  async play(track: WarTrack): Promise<void> {
    this.stop();
    const generation = this.generation;
    this.cancelClose();
    const ctx = this.context();
    if (ctx.state === "suspended") {
      try {
        await ctx.resume();
      } catch {
        // the scheduler asks again on every run
      }
    }
    if (generation !== this.generation || ctx !== this.ctx) return;
    this.start(ctx, track);
  }

  /** Notes already scheduled ring out. */
  stop(): void {
    this.generation += 1;
    this.playing = false;
    if (this.timer !== undefined) this.env.clearInterval(this.timer);
    this.timer = undefined;
    this.stopNoiseBed?.();
    this.stopNoiseBed = undefined;
  }

  /** Stops and closes the audio context at once; the next play builds a new one. */
  dispose(): void {
    this.stop();
    this.cancelClose();
    const ctx = this.ctx;
    for (const node of this.bus?.nodes ?? []) node.disconnect();
    this.ctx = undefined;
    this.bus = undefined;
    this.noise = undefined;
    this.sequencer = undefined;
    if (ctx && ctx.state !== "closed") ctx.close().catch(() => undefined);
  }

  /** Stops, and closes the audio context once the notes already scheduled have rung out. */
  release(): void {
    this.stop();
    this.cancelClose();
    const ctx = this.ctx;
    if (!ctx) return;
    const left = Math.max(0, (this.sequencer?.ringsUntil ?? 0) - ctx.currentTime);
    this.closeTimer = this.env.setTimeout(
      () => {
        this.closeTimer = undefined;
        this.dispose();
      },
      left * 1000 + 50,
    );
  }

  setVolume(v: number): void {
    this.volume = clampVolume(v);
    const bus = this.bus;
    if (bus) {
      const now = bus.ctx.currentTime;
      bus.master.gain.cancelScheduledValues(now);
      bus.master.gain.setValueAtTime(this.volume, now);
    }
  }

  get currentTrackId(): string {
    return this.track?.id ?? "";
  }

  get status(): MusicStatus {
    return { playing: this.playing, step: this.sequencer?.step ?? 0, trackId: this.currentTrackId };
  }

  /** The audio context's state, "none" before the first play and after it was closed. */
  get contextState(): AudioContextState | "none" {
    return this.ctx?.state ?? "none";
  }

  private context(): AudioContext {
    if (!this.ctx) {
      this.ctx = this.env.createContext();
      this.bus = buildBus(this.ctx, this.volume);
    }
    return this.ctx;
  }

  private cancelClose(): void {
    if (this.closeTimer !== undefined) this.env.clearTimeout(this.closeTimer);
    this.closeTimer = undefined;
  }

  private start(ctx: AudioContext, track: WarTrack): void {
    const bus = this.bus as MusicBus;
    this.track = track;
    const getNoise = () => (this.noise ??= noiseBuffer(ctx, this.env.random));
    this.sequencer = new Sequencer(bus, track, ctx.currentTime + FIRST_STEP_S, getNoise, this.env.random);
    this.playing = true;
    if (track.noise) this.stopNoiseBed = startNoiseBed(bus, getNoise());
    if (this.timer !== undefined) this.env.clearInterval(this.timer);
    this.timer = this.env.setInterval(() => this.schedule(), SCHEDULE_MS);
  }

  private schedule(): void {
    const ctx = this.ctx;
    if (!this.playing || !ctx || !this.sequencer) return;
    if (ctx.state === "suspended") ctx.resume().catch(() => undefined);
    this.sequencer.fillUntil(ctx.currentTime + LOOK_AHEAD_S);
  }
}

let engine: WarRoomMusic | undefined;

/** The page's one engine, created on first use; a test build keeps it in `window.__warMusic`, where the checks look. */
export function warMusic(): WarRoomMusic {
  if (!__TEST_HOOKS__) return (engine ??= new WarRoomMusic());
  const holder = globalThis as { __warMusic?: WarRoomMusic };
  holder.__warMusic ??= new WarRoomMusic();
  return holder.__warMusic;
}
