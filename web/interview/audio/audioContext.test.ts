import { afterEach, describe, expect, it, vi } from "vitest";
import { contextRuns, getAudioContext, onSpeechSound, playSpeech } from "./audioContext";
import { FakeAudioContext, FakeBuffer } from "../test-support/fakeAudio";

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

describe("the shared context while nothing sounds", () => {
  it("suspends a while after the last speech ended and runs again for the next", async () => {
    vi.useFakeTimers();
    vi.stubGlobal("AudioContext", FakeAudioContext);
    try {
      const ctx = getAudioContext() as unknown as FakeAudioContext;
      const woken: number[] = [];
      const stop = onSpeechSound(() => woken.push(ctx.currentTime));
      const play = (ms: number) => {
        const source = ctx.createBufferSource();
        source.buffer = new FakeBuffer(ms / 1000) as unknown as AudioBuffer;
        playSpeech(ctx as unknown as BaseAudioContext, source);
        source.start(ctx.currentTime);
      };
      play(1000);
      play(2000);
      ctx.advance(1);
      // one of two still sounding: it runs on
      await vi.advanceTimersByTimeAsync(10_000);
      expect(ctx.state).toBe("running");
      ctx.advance(1);
      await vi.advanceTimersByTimeAsync(2_900);
      expect(ctx.state).toBe("running");
      await vi.advanceTimersByTimeAsync(200);
      expect(ctx.state).toBe("suspended");
      // the next speech runs it again and wakes what follows it, before it sounds
      play(500);
      expect([ctx.state, woken.length]).toEqual(["running", 3]);
      stop();
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
