// The page's one animation-frame loop (neural stage, war room, avatar stage,
// organisation canvas). It stands still while the document is hidden and
// picks up again when it shows, so hidden pages draw nothing.

export type FrameCallback = (nowMs: number) => void;

const hidden = () => typeof document !== "undefined" && (document.hidden || document.visibilityState === "hidden");

/**
 * Calls `frame` on every animation frame while it runs and the document is
 * visible; `start` and `stop` may follow each other any number of times and
 * never run two loops. `onResume` runs when the document shows again after a
 * pause, so a caller that measures frame steps can restart its clock instead
 * of jumping.
 */
export class FrameLoop {
  private handle: number | undefined;
  private running = false;

  constructor(
    private readonly frame: FrameCallback,
    private readonly onResume?: () => void,
  ) {}

  get isRunning(): boolean {
    return this.running;
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    if (typeof document !== "undefined") document.addEventListener("visibilitychange", this.onVisibility);
    if (!hidden()) this.wake();
  }

  stop(): void {
    if (!this.running) return;
    this.running = false;
    this.cancel();
    if (typeof document !== "undefined") document.removeEventListener("visibilitychange", this.onVisibility);
  }

  /**
   * Asks for the next frame unless one is asked for already. Every frame is
   * asked for here: the loop wakes itself after each one, so a loop that
   * draws only on change needs no more than to stop doing that.
   */
  private wake(): void {
    if (this.running && this.handle === undefined) this.handle = requestAnimationFrame(this.tick);
  }

  private cancel(): void {
    if (this.handle !== undefined) cancelAnimationFrame(this.handle);
    this.handle = undefined;
  }

  private readonly tick = (now: number) => {
    this.handle = undefined;
    if (!this.running) return;
    // a frame that comes while hidden (no visibility event yet) draws nothing and waits for the next
    if (!hidden()) this.frame(now);
    this.wake();
  };

  private readonly onVisibility = () => {
    if (hidden()) {
      this.cancel();
    } else if (this.running && this.handle === undefined) {
      this.onResume?.();
      this.wake();
    }
  };
}

/** A loop started at once; `stop` ends it. */
export function startFrameLoop(frame: FrameCallback, onResume?: () => void): FrameLoop {
  const loop = new FrameLoop(frame, onResume);
  loop.start();
  return loop;
}
