import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createNeuralSource, type SourceListener } from "./sources";
import type { NeuralViewModel } from "./schema";

function recorder() {
  const views: NeuralViewModel[] = [];
  const errors: unknown[] = [];
  const listener: SourceListener = { onSnapshot: (v) => views.push(v), onError: (e) => errors.push(e) };
  return { views, errors, listener };
}

describe("demo sources", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2026-10-26T12:00:00.000Z"));
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ["mock", 1600, ["w-syn-0", "w-syn-1", "w-syn-2"], "2026-10-26T12:00:03.200Z"],
    ["replay", 2000, ["w-syn-0", "w-syn-1", "w-syn-2"], "2026-10-26T09:59:56.000Z"],
  ] as const)("%s delivers at start, then every %d ms", (mode, period, watermarks, lastAsOf) => {
    const source = createNeuralSource(mode);
    expect(source.mode).toBe(mode);
    const { views, errors, listener } = recorder();
    source.start(listener);
    expect(views).toHaveLength(1);
    vi.advanceTimersByTime(period - 1);
    expect(views).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(views).toHaveLength(2);
    vi.advanceTimersByTime(period);
    expect(views.map((v) => v.watermark)).toEqual(watermarks);
    expect(views.map((v) => v.mode)).toEqual([mode, mode, mode]);
    expect(views[2].asOf).toBe(lastAsOf);
    expect(errors).toEqual([]);
    source.stop();
    vi.advanceTimersByTime(10 * period);
    expect(views).toHaveLength(3);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("replay steps its cursor by two: 0, 2, 4 stamped 0, 2 and 4 s before the base", () => {
    const source = createNeuralSource("replay");
    const { views, listener } = recorder();
    source.start(listener);
    vi.advanceTimersByTime(4000);
    expect(views.map((v) => v.asOf)).toEqual(["2026-10-26T10:00:00.000Z", "2026-10-26T09:59:58.000Z", "2026-10-26T09:59:56.000Z"]);
    source.stop();
  });

  it.each([
    ["mock", 1600, "w-syn-0"],
    ["replay", 2000, "w-syn-1"],
  ] as const)("%s (every %d ms) delivers %s on a second start and leaves one timer", (mode, period, restarted) => {
    const source = createNeuralSource(mode);
    const { views, listener } = recorder();
    source.start(listener);
    vi.advanceTimersByTime(period);
    source.start(listener);
    expect(vi.getTimerCount()).toBe(1);
    expect(views.map((v) => v.watermark)).toEqual(["w-syn-0", "w-syn-1", restarted]);
    source.stop();
    expect(vi.getTimerCount()).toBe(0);
  });
});
