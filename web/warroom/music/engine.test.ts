// The scheduler on a fake audio context and fake timers: look-ahead, catch-up,
// one timer, late plays after stop, and giving the context back.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeAudioContext, FakeGain, fakeMusicEnvironment, type FakeSource } from "../test-support/fakeAudio";
import { LOOK_AHEAD_S, SCHEDULE_MS, WarRoomMusic, warMusic } from "./engine";
import { stepSeconds } from "./score";
import { WAR_TRACKS } from "./tracks";

const forge1 = WAR_TRACKS.forge[0]; // techno, 124 bpm
const ring1 = WAR_TRACKS.ring[0]; // ambient with noise bed

let contexts: FakeAudioContext[];

const engine = (make?: () => FakeAudioContext) => new WarRoomMusic(fakeMusicEnvironment(contexts, make));

const tick = (ms = SCHEDULE_MS) => vi.advanceTimersByTimeAsync(ms);
const starts = (ctx: FakeAudioContext) => ctx.sources().map((o) => o.startAt ?? Number.NaN);

beforeEach(() => {
  vi.useFakeTimers();
  contexts = [];
});
afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as { __warMusic?: unknown }).__warMusic;
});

describe("war-room music engine", () => {
  it("schedules only the next 0.15 s and catches up after a late timer", async () => {
    const music = engine();
    await music.play(forge1);
    const [ctx] = contexts;
    expect(ctx.sources()).toHaveLength(0); // nothing before the first scheduler run
    await tick();
    // the first step sits 0.08 s ahead; the second (0.08 + 0.121) is beyond the look-ahead
    expect(music.status).toEqual({ playing: true, step: 1, trackId: "forge-1" });
    expect(Math.max(...starts(ctx))).toBeCloseTo(0.08);

    ctx.currentTime = 1; // the timer ran late: every step that fell due is scheduled now
    await tick();
    const expected = Math.ceil((1 + LOOK_AHEAD_S - 0.08) / stepSeconds(forge1));
    expect(music.status.step).toBe(expected);
    expect(Math.max(...starts(ctx))).toBeLessThan(1 + LOOK_AHEAD_S);
    const steps = [...new Set(starts(ctx).map((t) => t.toFixed(4)))].map(Number);
    for (let i = 1; i < steps.length; i++) expect(steps[i] - steps[i - 1]).toBeCloseTo(stepSeconds(forge1));
  });

  it("keeps at most one scheduler timer, and none once stopped", async () => {
    const music = engine();
    await music.play(forge1);
    await music.play(ring1);
    void music.play(forge1);
    void music.play(ring1);
    await tick();
    expect(vi.getTimerCount()).toBe(1);
    expect(music.currentTrackId).toBe("ring-1");
    expect(contexts).toHaveLength(1); // the context is kept between tracks
    music.stop();
    expect(vi.getTimerCount()).toBe(0);
    expect(music.status.playing).toBe(false);
  });

  it("a play whose resume finishes after stop starts nothing", async () => {
    const music = engine(() => new FakeAudioContext("suspended", false));
    const playing = music.play(ring1);
    music.stop();
    contexts[0].allowResume();
    await playing;
    await tick(200);
    expect(music.status.playing).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    expect(contexts[0].sources("buffer")).toHaveLength(0); // no noise bed either
  });

  it("a play whose resume finishes after the context was closed starts nothing", async () => {
    const music = engine(() => new FakeAudioContext("suspended", false));
    const playing = music.play(forge1);
    music.dispose();
    contexts[0].allowResume();
    await playing;
    await tick(200);
    expect(music.status.playing).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    expect(contexts[0].state).toBe("closed");
  });

  it("two overlapping plays leave one timer playing the later track", async () => {
    const music = engine(() => new FakeAudioContext("suspended", false));
    const first = music.play(forge1);
    const second = music.play(ring1);
    contexts[0].allowResume();
    await Promise.all([first, second]);
    await tick();
    expect(music.status.trackId).toBe("ring-1");
    expect(vi.getTimerCount()).toBe(1);
  });

  it("asks a suspended context to resume on every scheduler run", async () => {
    const music = engine(() => new FakeAudioContext("running"));
    await music.play(forge1);
    const [ctx] = contexts;
    ctx.state = "suspended"; // e.g. the system took the audio device away
    await tick(SCHEDULE_MS * 3);
    expect(ctx.resumeCalls).toBeGreaterThanOrEqual(1);
  });

  it("sets the volume at once without restarting the track", async () => {
    const music = engine();
    music.setVolume(0.6); // before the first play: kept for the bus
    await music.play(forge1);
    const [ctx] = contexts;
    const master = ctx.nodes[0] as FakeGain;
    expect(master.gain.value).toBe(0.6);
    contexts[0].currentTime = 0.5;
    await tick();
    const step = music.status.step;
    music.setVolume(2);
    expect(master.gain.value).toBe(1);
    music.setVolume(0.25);
    await tick();
    expect(master.gain.value).toBe(0.25);
    expect(music.status).toMatchObject({ playing: true, trackId: "forge-1" });
    expect(music.status.step).toBeGreaterThanOrEqual(step);
  });

  it("plays the noise bed of a noisy track and stops it with the music", async () => {
    const music = engine();
    await music.play(ring1);
    const [bed] = contexts[0].sources("buffer");
    expect(bed).toMatchObject({ loop: true, startAt: 0 });
    expect(bed.stopAt).toBeUndefined();
    music.stop();
    expect(bed.stopAt).toBeDefined();
    expect(bed.disconnected).toBe(true);
  });

  it("builds each note as a chain that disconnects itself when it ends", async () => {
    const music = engine();
    await music.play(forge1);
    await tick();
    const [ctx] = contexts;
    const kick = ctx.sources().find((o) => o.type === "sine") as FakeSource;
    expect(kick.frequency.events).toEqual([
      { type: "set", value: 150, time: 0.08 },
      { type: "exp", value: 42, time: 0.08 + 0.11 },
    ]);
    expect(kick.stopAt).toBeCloseTo(0.08 + 0.26);
    const [gain] = [...kick.outputs] as FakeGain[];
    expect(gain.gain.events.at(-1)).toMatchObject({ type: "exp", value: 0.0001 });
    expect(gain.gain.events.at(-1)?.time).toBeCloseTo(0.08 + 0.24);
    for (const source of ctx.sources()) source.end();
    expect(kick.disconnected && gain.disconnected).toBe(true);
  });

  it("leaving stops at once and closes the context when the scheduled notes have rung out", async () => {
    const music = engine();
    await music.play(ring1); // ambient: a 7.5 s pad on its first step
    await tick();
    const [ctx] = contexts;
    music.release();
    expect(music.status.playing).toBe(false);
    expect(vi.getTimerCount()).toBe(1); // only the close
    await vi.advanceTimersByTimeAsync(7000);
    expect(ctx.state).not.toBe("closed");
    await vi.advanceTimersByTimeAsync(1000);
    expect(ctx.state).toBe("closed");
    expect(music.contextState).toBe("none");
    expect(vi.getTimerCount()).toBe(0);
    await music.play(forge1); // a later play builds a new context
    expect(contexts).toHaveLength(2);
  });

  it("coming back before the close keeps the context", async () => {
    const music = engine();
    await music.play(ring1);
    await tick();
    music.release();
    await music.play(forge1);
    await vi.advanceTimersByTimeAsync(10000);
    expect(contexts).toHaveLength(1);
    expect(contexts[0].state).toBe("running");
    expect(music.status.playing).toBe(true);
  });

  it("is one engine per page, kept in window.__warMusic", () => {
    const first = warMusic();
    expect(warMusic()).toBe(first);
    expect((globalThis as { __warMusic?: unknown }).__warMusic).toBe(first);
  });
});
