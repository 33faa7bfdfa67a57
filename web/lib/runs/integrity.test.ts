import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { decodeBase64, integrityLabel, sha256Hex } from "./integrity";

const LOCAL = createHash("sha256").update("bytes now").digest("hex");

describe("integrity labels", () => {
  it("labels every state the server may send", () => {
    expect(["intact", "changed", "missing", "unrecorded", "odd", "constructor"].map((s) => integrityLabel(s).label)).toEqual([
      "与记录一致",
      "⚠️内容已变化",
      "文件缺失",
      "缺可信记录",
      "缺可信记录",
      "缺可信记录",
    ]);
  });
});

describe("hashing downloaded bytes", () => {
  it("decodes base64 and digests the bytes as SHA-256", async () => {
    const bytes = decodeBase64(Buffer.from("bytes now").toString("base64"));
    expect(await sha256Hex(globalThis.crypto.subtle, bytes)).toBe(LOCAL);
    expect(() => decodeBase64("not base64!")).toThrow("产物内容 base64 无法解码");
  });
});
