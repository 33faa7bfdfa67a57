import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { followSubtitles, parseSubtitle, rescaleSubtitles, scheduleSubtitleTimer } from "./subtitles";

const lines = [
  { startMs: 0, endMs: 1000, text: "你好" },
  { startMs: 1000, endMs: 2000, text: "我是" },
  { startMs: 2500, endMs: 3000, text: "Quenna" },
];

describe("parseSubtitle", () => {
  it("keeps triples whose third item is text and reads numbers leniently", () => {
    expect(parseSubtitle([[0, 800, "一"], ["900", null, "二"], [1, 2], [1, 2, 3], "x", [5, 6, "三", "extra"]])).toEqual([
      { startMs: 0, endMs: 800, text: "一" },
      { startMs: 900, endMs: 0, text: "二" },
      { startMs: 5, endMs: 6, text: "三" },
    ]);
    expect(parseSubtitle({ 0: [0, 1, "x"] })).toEqual([]);
    expect(parseSubtitle(undefined)).toEqual([]);
  });
});

describe("rescaleSubtitles", () => {
  it.each([
    [4500, [0, 1500, 1500, 3000, 3750, 4500]],
    [0, [0, 1000, 1000, 2000, 2500, 3000]],
  ])("to %i ms", (target, expected) => {
    expect(rescaleSubtitles(lines, target).flatMap((l) => [l.startMs, l.endMs])).toEqual(expected);
  });

  it("leaves lines that end at 0 alone", () => {
    const flat = [{ startMs: 0, endMs: 0, text: "x" }];
    expect(rescaleSubtitles(flat, 900)).toEqual(flat);
  });
});

describe("subtitle clocks", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("the timer makes each line current at its start and reports the end after the last line", () => {
    const seen: string[] = [];
    const timer = scheduleSubtitleTimer([...lines, { startMs: 3000, endMs: 3000, text: "末" }], {
      onLine: (i) => seen.push(`line ${i}`),
      onEnd: () => seen.push("end"),
    });
    vi.advanceTimersByTime(999);
    expect(seen).toEqual(["line 0"]);
    vi.advanceTimersByTime(1);
    expect(timer.current).toBe(1);
    vi.advanceTimersByTime(2000);
    // a line starting at the very end still shows before the end
    expect(seen).toEqual(["line 0", "line 1", "line 2", "line 3", "end"]);
    expect(timer.current).toBe(-1);
  });

  it("cancel clears every pending timeout", () => {
    const onEnd = vi.fn();
    scheduleSubtitleTimer(lines, { onEnd }).cancel();
    vi.advanceTimersByTime(5000);
    expect(onEnd).not.toHaveBeenCalled();
  });

  it("the follower tracks the playback clock, reports gaps as no line, and stops at the end", () => {
    let ms = 0;
    const seen: string[] = [];
    const f = followSubtitles(lines, { onLine: (i) => seen.push(`line ${i}`), onEnd: () => seen.push("end") }, () => ms);
    const tick = (to: number) => {
      ms = to;
      vi.advanceTimersByTime(200);
    };
    tick(100);
    tick(300);
    tick(1200);
    tick(2200);
    expect(f.current).toBe(-1);
    tick(2600);
    tick(3000);
    tick(3400);
    expect(seen).toEqual(["line 0", "line 1", "line 2", "end"]);
  });

  it("the follower never polls faster than every 50 ms", () => {
    const clock = vi.fn(() => 0);
    followSubtitles(lines, {}, clock, 1);
    vi.advanceTimersByTime(200);
    expect(clock).toHaveBeenCalledTimes(4);
  });
});
