// Demo sources for the "mock" and "replay" modes: each delivers its first
// view model inside `start` and the next ones from its own timer.

import { mockViewModel, replayViewModel } from "./demoData";
import type { NeuralViewModel } from "./schema";

export interface SourceListener {
  onSnapshot(view: NeuralViewModel): void;
  onError(error: unknown): void;
}

export interface NeuralSource {
  readonly mode: "mock" | "replay";
  start(listener: SourceListener): void;
  stop(): void;
}

export const MOCK_TICK_MS = 1600;
export const REPLAY_STEP_MS = 2000;

/** Delivers the view model of its position at start and steps the position on its timer. */
class DemoSource implements NeuralSource {
  private timer: ReturnType<typeof setInterval> | undefined;
  private position = 0;

  constructor(
    readonly mode: "mock" | "replay",
    private readonly periodMs: number,
    private readonly step: number,
    private readonly viewAt: (position: number) => NeuralViewModel,
    private readonly restartsAtZero: boolean,
  ) {}

  start(listener: SourceListener): void {
    this.stop(); // a second start must not leave a timer behind
    if (this.restartsAtZero) this.position = 0;
    listener.onSnapshot(this.viewAt(this.position));
    this.timer = setInterval(() => {
      this.position += this.step;
      listener.onSnapshot(this.viewAt(this.position));
    }, this.periodMs);
  }

  stop(): void {
    if (this.timer !== undefined) clearInterval(this.timer);
    this.timer = undefined;
  }
}

/** Ticks 0, 1, 2 … every 1600 ms from each start, stamped with the current time. */
export class MockNeuralSource extends DemoSource {
  constructor() {
    super("mock", MOCK_TICK_MS, 1, mockViewModel, true);
  }
}

/** Replay cursor 0, 2, 4 … every 2000 ms; a later start resumes where it was. */
export class ReplayNeuralSource extends DemoSource {
  constructor() {
    super("replay", REPLAY_STEP_MS, 2, (cursor) => replayViewModel(cursor), false);
  }
}

export function createNeuralSource(mode: "mock" | "replay"): NeuralSource {
  return mode === "mock" ? new MockNeuralSource() : new ReplayNeuralSource();
}
