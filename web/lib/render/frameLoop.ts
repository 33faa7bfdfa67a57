// The page's one frame scheduler (neural stage, war room, avatar stage,
// organisation canvas). Each drawing asks it for frames as it needs them:
// "animating" at up to 60 a second, "ambient" (slow breathing) at a low
// rate, "still" none at all, where a change asks for one frame; a view may
// ask for fewer of either (a software renderer's). One
// animation-frame request serves every drawing; an ambient wait sleeps on a
// timer instead of waking every refresh; nothing runs while the document is
// hidden, and nothing at all while every drawing stands still. While one
// drawing covers the page (the opaque start-up splash), it alone draws.

export type FrameCallback = (nowMs: number) => void;
export type FrameDemand = "animating" | "ambient" | "still";

export const ANIMATING_FPS = 60;
export const AMBIENT_FPS = 12;

/** The most frames a second a drawing takes when animating and when only breathing. */
export interface FrameRates {
  readonly animatingFps: number;
  readonly ambientFps: number;
}
export const FULL_RATES: FrameRates = { animatingFps: ANIMATING_FPS, ambientFps: AMBIENT_FPS };
// a refresh may come a little early: a screen at 60 Hz or a little faster must not lose
// frames to a 60 a second cap (on a 144 Hz screen every third refresh draws)
const EARLY = 0.1;
const STEP_MS: Readonly<Record<FrameDemand, number>> = { animating: 1000 / ANIMATING_FPS, ambient: 1000 / AMBIENT_FPS, still: Infinity };

const hidden = () => typeof document !== "undefined" && (document.hidden || document.visibilityState === "hidden");

class Scheduler {
  private readonly loops = new Set<FrameLoop>();
  private frame: number | undefined;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private timerAt = Infinity;
  private cover: FrameLoop | undefined;

  join(loop: FrameLoop): void {
    if (this.loops.size === 0 && typeof document !== "undefined") document.addEventListener("visibilitychange", this.onVisibility);
    this.loops.add(loop);
    this.wake();
  }

  leave(loop: FrameLoop): void {
    if (!this.loops.delete(loop)) return;
    if (this.loops.size > 0) return this.uncover(loop);
    this.cover = undefined;
    this.cancel();
    if (typeof document !== "undefined") document.removeEventListener("visibilitychange", this.onVisibility);
  }

  coverWith(loop: FrameLoop): void {
    this.cover = loop;
  }

  /** The drawings under the cover draw what they were asked for meanwhile. */
  uncover(loop: FrameLoop): void {
    if (this.cover !== loop) return;
    this.cover = undefined;
    this.wake();
  }

  private shown(loop: FrameLoop): boolean {
    return this.cover === undefined || this.cover === loop;
  }

  /** Asks for the refresh at or after the earliest time a drawing is due, unless one is asked for already. */
  wake(): void {
    if (this.frame !== undefined || hidden()) return;
    let due = Infinity;
    for (const loop of this.loops) if (this.shown(loop)) due = Math.min(due, loop.dueAt);
    if (due === Infinity) return this.clearTimer();
    const wait = due - performance.now();
    if (wait <= STEP_MS.animating) {
      this.clearTimer();
      this.frame = requestAnimationFrame(this.tick);
    } else if (due < this.timerAt) {
      this.clearTimer();
      this.timerAt = due;
      // woken when due (a due time already lies a little early), so the one refresh asked for then draws
      this.timer = setTimeout(this.onTimer, wait);
    }
  }

  private clearTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
    this.timerAt = Infinity;
  }

  private cancel(): void {
    if (this.frame !== undefined) cancelAnimationFrame(this.frame);
    this.frame = undefined;
    this.clearTimer();
  }

  private readonly onTimer = () => {
    this.timer = undefined;
    this.timerAt = Infinity;
    this.wake();
  };

  private readonly tick = (began: number) => {
    this.frame = undefined;
    // a busy page serves a refresh late, stamped with the time its frame began, which may lie
    // before the time it was asked for: judged by that stamp, a drawing due meanwhile would wait
    // for another refresh
    const now = Math.max(began, performance.now());
    // a refresh that comes while hidden (no visibility event yet) draws nothing and waits for the next
    if (hidden()) {
      if (this.loops.size > 0) this.frame = requestAnimationFrame(this.tick);
      return;
    }
    for (const loop of [...this.loops]) if (this.shown(loop)) loop.drawIfDue(now);
    this.wake();
  };

  private readonly onVisibility = () => {
    if (hidden()) return this.cancel();
    if (this.frame !== undefined) return;
    for (const loop of [...this.loops]) loop.resumed();
    this.wake();
  };
}

const scheduler = new Scheduler();

/**
 * One drawing's frames: `frame` runs on the refreshes its demand asks for
 * while it runs and the document is visible; `start` and `stop` may follow
 * each other any number of times. `onResume` runs when the document shows
 * again after a pause, so a caller that measures frame steps can restart its
 * clock instead of jumping.
 */
export class FrameLoop {
  private running = false;
  private wanted: FrameDemand;
  private requested = false;
  private last = -Infinity;

  private readonly steps: Readonly<Record<FrameDemand, number>>;

  constructor(
    private readonly frame: FrameCallback,
    private readonly onResume?: () => void,
    demand: FrameDemand = "animating",
    rates: FrameRates = FULL_RATES,
  ) {
    this.wanted = demand;
    // never faster than the full rates
    const animating = 1000 / Math.min(ANIMATING_FPS, rates.animatingFps);
    this.steps = { animating, ambient: Math.max(animating, 1000 / Math.min(AMBIENT_FPS, rates.ambientFps)), still: Infinity };
  }

  get isRunning(): boolean {
    return this.running;
  }

  get demand(): FrameDemand {
    return this.wanted;
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    // a fresh start draws at once
    this.last = -Infinity;
    this.requested = true;
    scheduler.join(this);
  }

  stop(): void {
    if (!this.running) return;
    this.running = false;
    scheduler.leave(this);
  }

  /** How often frames come from now on; a drawing that goes still keeps the frame it drew last. */
  setDemand(demand: FrameDemand): void {
    if (demand === this.wanted) return;
    this.wanted = demand;
    if (this.running) scheduler.wake();
  }

  /** Until the returned call, this drawing covers the whole page: no other draws. */
  cover(): () => void {
    scheduler.coverWith(this);
    return () => scheduler.uncover(this);
  }

  /** One frame for a change, at most at the animating rate: many changes between two frames draw once. */
  request(): void {
    if (this.requested) return;
    this.requested = true;
    if (this.running) scheduler.wake();
  }

  private get step(): number {
    return this.steps[this.requested ? "animating" : this.wanted];
  }

  /** @internal when this drawing wants its next frame (Infinity: none). */
  get dueAt(): number {
    return this.last + (1 - EARLY) * this.step;
  }

  /** @internal */
  drawIfDue(now: number): void {
    if (!this.running || now < this.dueAt) return;
    // a step of several refreshes keeps to its grid: a frame that comes late
    // (a busy page, a timer woken late) shortens the wait for the next, so
    // the rate holds; one more than a step late starts the grid afresh
    const step = this.step;
    this.last = step > STEP_MS.animating && now - this.last <= 2 * step ? this.last + step : now;
    this.requested = false;
    this.frame(now);
  }

  /** @internal */
  resumed(): void {
    this.requested = true;
    this.onResume?.();
  }
}

/** A loop started at once, animating unless told otherwise; `stop` ends it. */
export function startFrameLoop(frame: FrameCallback, onResume?: () => void, demand: FrameDemand = "animating", rates: FrameRates = FULL_RATES): FrameLoop {
  const loop = new FrameLoop(frame, onResume, demand, rates);
  loop.start();
  return loop;
}
