import { describe, expect, it } from "vitest";
import { base64ToBytes, bytesToBase64, createPcmChunker, floatToPcm16, pcm16ToBase64, rms } from "./pcm";

describe("floatToPcm16", () => {
  it.each([
    [0, 0],
    [1, 32767],
    [-1, -32768],
    [2, 32767],
    [-3, -32768],
    [0.5, 16383],
    [-0.5, -16384],
    [0.00002, 0],
    [-0.00002, 0],
  ])("%f → %i", (sample, expected) => {
    expect(floatToPcm16(new Float32Array([sample]))[0]).toBe(expected);
  });
});

describe("createPcmChunker", () => {
  it("holds pushes until the minimum is reached, then hands over everything pending", () => {
    const c = createPcmChunker(3200);
    expect(c.push(new Int16Array(0))).toBeUndefined();
    expect(c.push(new Int16Array(2048).fill(1))).toBeUndefined();
    expect(c.pending).toBe(2048);
    const chunk = c.push(new Int16Array(2048).fill(2));
    expect(chunk?.length).toBe(4096);
    expect([chunk?.[2047], chunk?.[2048]]).toEqual([1, 2]);
    expect(c.pending).toBe(0);
    expect(c.flush()).toBeUndefined();
    c.push(new Int16Array(10));
    expect(c.flush()?.length).toBe(10);
    expect(c.pending).toBe(0);
  });
});

describe("base64", () => {
  it("writes samples little-endian", () => {
    expect(Array.from(base64ToBytes(pcm16ToBase64(new Int16Array([1, -2, 0x1234]))))).toEqual([1, 0, 0xfe, 0xff, 0x34, 0x12]);
  });

  it("round-trips a clip larger than one conversion slice", () => {
    const bytes = new Uint8Array(100_000).map((_, i) => (i * 7) & 0xff);
    expect(base64ToBytes(bytesToBase64(bytes))).toEqual(bytes);
  });

  it("measures loudness as the root mean square", () => {
    expect(rms(new Float32Array([0.5, -0.5]))).toBeCloseTo(0.5);
    expect(rms(new Float32Array(0))).toBe(0);
  });
});
