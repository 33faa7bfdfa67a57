import { describe, expect, it } from "vitest";
import { bytesToBase64 } from "./pcm";
import { PcmStreamPlayer } from "./pcmStreamPlayer";
import { clipOfMs, FakeAudioContext, type FakeSource } from "../test-support/fakeAudio";

const player = () => {
  const ctx = new FakeAudioContext();
  return { ctx, p: new PcmStreamPlayer(ctx as unknown as BaseAudioContext) };
};
const bytes = (text: string) => new Uint8Array([...text].map((c) => c.charCodeAt(0)));

describe("PcmStreamPlayer", () => {
  it("schedules pieces back to back after a 60 ms lead and settles completed when the last one ends", async () => {
    const { ctx, p } = player();
    await p.pushBase64(clipOfMs(300));
    await p.pushBase64(clipOfMs(200));
    const [a, b] = ctx.sources as FakeSource[];
    expect([a.startedAt, b.startedAt]).toEqual([0.06, expect.closeTo(0.36)]);
    expect(p.scheduledMs).toBe(500);
    ctx.advance(0.2);
    expect(p.playedMs).toBe(140);
    ctx.advance(0.2);
    expect(p.ended).toBe("");
    ctx.advance(0.2);
    await expect(p.done).resolves.toBe("completed");
    await p.pushBase64(clipOfMs(100));
    expect(ctx.sources).toHaveLength(2);
  });

  it("keeps undecodable bytes until they decode together, and drops them beyond 256 KiB", async () => {
    const { ctx, p } = player();
    await p.push(bytes("?ab"));
    expect(ctx.sources).toHaveLength(0);
    // the fake decodes anything not starting with "?"; so nothing joins a "?" prefix,
    // and the pile grows until it passes the limit and is dropped
    await p.push(new Uint8Array(262_144).fill(97));
    expect(ctx.sources).toHaveLength(0);
    await p.push(bytes("abc"));
    expect(ctx.sources).toHaveLength(1);
    expect(p.scheduledMs).toBe(3);
  });

  it("decodes pushes in arrival order, each piece once", async () => {
    const { ctx, p } = player();
    await Promise.all([p.pushBase64(clipOfMs(50)), p.pushBase64(clipOfMs(70))]);
    expect((ctx.sources as FakeSource[]).map((s) => Math.round((s.buffer?.duration ?? 0) * 1000))).toEqual([50, 70]);
  });

  it.each([
    [[1, 0, 2], 1],
    [[1], 0],
    [[1, 0, 2, 0], 2],
  ])("plays PCM16 bytes %j as %i samples", (given, samples) => {
    const { ctx, p } = player();
    p.pushPcmBase64(bytesToBase64(new Uint8Array(given)), 24000);
    expect(ctx.sources.length).toBe(samples === 0 ? 0 : 1);
    if (samples) expect((ctx.sources[0] as FakeSource).buffer?.getChannelData().length).toBe(samples);
  });

  it("finish with nothing scheduled completes; cancel stops every source and ignores later pushes", async () => {
    const a = player();
    await a.p.finish();
    await expect(a.p.done).resolves.toBe("completed");
    const b = player();
    await b.p.pushBase64(clipOfMs(100));
    b.p.cancel();
    expect((b.ctx.sources as FakeSource[]).every((s) => s.stopped)).toBe(true);
    await expect(b.p.done).resolves.toBe("cancelled");
    await b.p.pushBase64(clipOfMs(100));
    expect(b.ctx.sources).toHaveLength(1);
  });
});
