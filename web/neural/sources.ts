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

abstract class TimedSource implements NeuralSource {
  abstract readonly mode: "mock" | "replay";
  private timer: ReturnType<typeof setInterval> | undefined;

  constructor(private readonly periodMs: number) {}

  protected abstract current(): NeuralViewModel;
  protected abstract advance(): void;

  start(listener: SourceListener): void {
    this.stop(); // a second start must not leave a timer behind
    listener.onSnapshot(this.current());
    this.timer = setInterval(() => {
      this.advance();
      listener.onSnapshot(this.current());
    }, this.periodMs);
  }

  stop(): void {
    if (this.timer !== undefined) clearInterval(this.timer);
    this.timer = undefined;
  }
}

export class MockNeuralSource extends TimedSource {
  readonly mode = "mock";
  private tick = 0;

  constructor() {
    super(MOCK_TICK_MS);
  }

  protected current() {
    return mockViewModel(this.tick);
  }

  protected advance() {
    this.tick += 1;
  }
}

export class ReplayNeuralSource extends TimedSource {
  readonly mode = "replay";
  private cursor = 0;

  constructor() {
    super(REPLAY_STEP_MS);
  }

  protected current() {
    return replayViewModel(this.cursor);
  }

  protected advance() {
    this.cursor += 2;
  }
}

export function createNeuralSource(mode: "mock" | "replay"): NeuralSource {
  return mode === "mock" ? new MockNeuralSource() : new ReplayNeuralSource();
}
