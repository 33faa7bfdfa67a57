// What a run artifact's entry says about its bytes, and the in-page SHA-256
// of bytes read back, shared by every view that lists a run's artifacts.
import type { RunArtifact } from "../../bridge/replies";

export type Integrity = "intact" | "changed" | "missing" | "unrecorded";

export const INTEGRITY: Readonly<Record<Integrity, { label: string; tone: string }>> = {
  intact: { label: "与记录一致", tone: "orvd-tone-green" },
  changed: { label: "⚠️内容已变化", tone: "orvd-tone-red" },
  missing: { label: "文件缺失", tone: "orvd-tone-gray" },
  unrecorded: { label: "缺可信记录", tone: "orvd-tone-gray" },
};

/** The entry's state as the server gave it; an absent one counts as no trusted record. */
export function integrityOf(entry: RunArtifact): string {
  return typeof entry.integrity === "string" ? entry.integrity : "unrecorded";
}

export function integrityLabel(state: string): { label: string; tone: string } {
  return Object.prototype.hasOwnProperty.call(INTEGRITY, state) ? INTEGRITY[state as Integrity] : INTEGRITY.unrecorded;
}

const SHA256_HEX = /^[0-9a-f]{64}$/i;
export const isSha256 = (v: unknown): v is string => typeof v === "string" && SHA256_HEX.test(v);
export const sameHex = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export function decodeBase64(text: string): Uint8Array {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    throw new Error("产物内容 base64 无法解码");
  }
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

export async function sha256Hex(subtle: SubtleCrypto, bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await subtle.digest("SHA-256", bytes as Uint8Array<ArrayBuffer>));
  return [...digest].map((b) => b.toString(16).padStart(2, "0")).join("");
}
