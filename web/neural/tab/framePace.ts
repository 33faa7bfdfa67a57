// The tab's pace with a live stream: a burst of frames is handled as it
// comes, as many as BURST_FRAMES; beyond it, TURN_FRAMES (as many as the
// stage holds pulses) each TURN_MS. A flood brings far more than the tab can
// draw, and each frame it handles stays in the page's heap a while; the
// frames past its pace wait for the next turn, the newest of them, and the
// rest go. A flood is said once, when it first drops a frame, and unsaid
// once it has calmed.

import type { NeuralFrame } from "../../bridge/replies";
import { PULSE_CAP } from "../model/reducers";
import { FrameWindow } from "./frameWindow";

export const BURST_FRAMES = 1000;
export const TURN_FRAMES = PULSE_CAP;
export const TURN_MS = 1000;
/** A flood is over once this long has passed without a frame dropped. */
export const FLOOD_CALM_MS = 5000;
export const NOTICE_FLOOD = "事件过密，已略过部分帧，只显示最新动态";

export interface PaceClock {
  now(): number;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

export class FramePace {
  private readonly waiting: FrameWindow<NeuralFrame>;
  /** The handle whose frames wait whole for its replay. */
  private heldFor: string | undefined;
  /** The frames the tab may handle now, refilled at its pace; below zero after a turn beyond it. */
  private room = BURST_FRAMES;
  private roomAt = 0;
  private timer: unknown;
  /** When the current flood last dropped a frame; none while no flood lasts. */
  private lastDropAt: number | undefined;

  constructor(
    private readonly clock: PaceClock,
    mayDrop: (frame: NeuralFrame) => boolean,
    private readonly turn: (frames: readonly NeuralFrame[]) => void,
    private readonly say: (notice: string) => void,
  ) {
    this.waiting = new FrameWindow(TURN_FRAMES, mayDrop);
  }

  /** A frame as it comes: true when the tab handles it now, else it waits for a turn. */
  admit(frame: NeuralFrame): boolean {
    if (this.heldFor === undefined && this.waiting.length === 0 && this.refilled() >= 1) {
      this.room -= 1;
      return true;
    }
    this.waiting.push(frame);
    this.nextTurn();
    return false;
  }

  /** The frames of `handle` wait from now until its replay is in. */
  hold(handle: string): void {
    this.heldFor = handle;
  }

  /**
   * What waited for the replay of `handle`, to be handled with `more` others
   * (each takes room); nothing when the pace was cleared meanwhile.
   */
  release(handle: string, more: number): NeuralFrame[] {
    const frames = this.heldFor === handle ? this.takeWaiting() : [];
    if (this.heldFor === handle) this.heldFor = undefined;
    this.takeRoom(more);
    return frames;
  }

  /** The stream is gone: nothing waits, no turn comes. */
  clear(): void {
    this.waiting.clear();
    this.heldFor = undefined;
    this.clock.clearTimeout(this.timer);
    this.timer = undefined;
  }

  /** Unsays a flood that has calmed. */
  calm(): void {
    if (this.lastDropAt === undefined || this.clock.now() - this.lastDropAt < FLOOD_CALM_MS) return;
    this.lastDropAt = undefined;
    this.say("");
  }

  private takeWaiting(): NeuralFrame[] {
    const { frames, dropped } = this.waiting.take();
    this.takeRoom(frames.length);
    if (dropped === 0) {
      this.calm();
    } else {
      if (this.lastDropAt === undefined) this.say(NOTICE_FLOOD);
      this.lastDropAt = this.clock.now();
    }
    return frames;
  }

  /** The frames that wait are handled once a turn's room is back (after a replay, by it). */
  private nextTurn(): void {
    if (this.timer !== undefined || this.heldFor !== undefined) return;
    const wait = Math.max(0, ((TURN_FRAMES - this.refilled()) * TURN_MS) / TURN_FRAMES);
    this.timer = this.clock.setTimeout(() => {
      this.timer = undefined;
      this.turn(this.takeWaiting());
    }, wait);
  }

  /** The room there is now, refilled at the tab's pace up to a burst's. */
  private refilled(): number {
    const now = this.clock.now();
    this.room = Math.min(BURST_FRAMES, this.room + ((now - this.roomAt) * TURN_FRAMES) / TURN_MS);
    this.roomAt = now;
    return this.room;
  }

  private takeRoom(frames: number): void {
    this.refilled();
    this.room -= frames;
  }
}
