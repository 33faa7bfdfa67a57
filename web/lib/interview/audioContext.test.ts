import { afterEach, describe, expect, it, vi } from "vitest";
import { contextRuns } from "./audioContext";

afterEach(() => vi.useRealTimers());

describe("contextRuns", () => {
  it.each([
    ["already running", "running", () => Promise.resolve(), true],
    [
      "resumed",
      "suspended",
      function (this: { state: string }) {
        this.state = "running";
        return Promise.resolve();
      },
      true,
    ],
    // no user gesture yet, or no audio output: the resume never settles
    ["never resumed", "suspended", () => new Promise<void>(() => undefined), false],
    // the web view's first start that hangs: the second ask starts it
    [
      "started when asked again",
      "suspended",
      (() => {
        let asks = 0;
        return function (this: { state: string }) {
          asks += 1;
          if (asks === 1) return new Promise<void>(() => undefined);
          this.state = "running";
          return Promise.resolve();
        };
      })(),
      true,
    ],
    ["refused", "suspended", () => Promise.reject(new Error("no output")), false],
  ])("%s → %s", async (_what, state, resume, runs) => {
    vi.useFakeTimers();
    const ctx = { state, resume } as unknown as BaseAudioContext;
    const answer = contextRuns(ctx, 1500);
    await vi.advanceTimersByTimeAsync(1500);
    await expect(answer).resolves.toBe(runs);
  });
});
