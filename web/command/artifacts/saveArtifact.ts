// Saving one artifact of the current run. In the desktop runtime the native
// side downloads, checks and writes the file; in the browser preview the page
// checks the bytes itself and hands them to the browser's download.
import type { AuditStore } from "../../audit/auditStore";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { RunArtifact } from "../../bridge/replies";
import { saveDownload } from "../../lib/download/saveDownload";
import { decodeBase64, integrityOf, isSha256, sameHex, sha256Hex } from "../../lib/runs/integrity";
import type { RunCard } from "../revision";
import { displayName, suggestedName, verifyDownload } from "./integrity";

export type SaveReceipt =
  | { result: "saved"; path: string; bytes: number; sha256: string; basis: string }
  | { result: "downloaded"; fileName: string; sha256: string; basis: string }
  | { result: "cancelled" }
  | { result: "error"; error: string };

export interface SaveRequest {
  bridge: Pick<NativeBridge, "artifact_save" | "artifact_content">;
  audit: AuditStore;
  card: RunCard;
  entry: RunArtifact;
  index: number;
  acceptChanged: boolean;
}

const at = () => new Date().toISOString();
const ids = (r: SaveRequest) => ({
  baseUrl: r.card.origin,
  tenantId: r.card.tenant,
  runKey: r.card.runKey,
  artifactId: r.entry.artifact_id,
  ...(r.acceptChanged ? { acceptChanged: true } : {}),
});

/** The native save; its checks and refusals (INTEGRITY, ARTIFACT_CHANGED, IO) are the native side's. */
export async function saveOnDesktop(r: SaveRequest): Promise<SaveReceipt> {
  const changed = integrityOf(r.entry) === "changed";
  const recorded = r.entry.recorded_sha256;
  const reply: unknown = await r.bridge.artifact_save({
    ...ids(r),
    suggestedName: suggestedName(r.entry, r.index, changed),
    ...(recorded ? { expectedRecordedSha256: recorded } : {}),
  });
  const saved = reply as Record<string, unknown> | null;
  if (saved?.result === "saved") {
    const { path, bytes_written: bytes, saved_sha256: digest, expected_sha256: expected, verified_against: basis } = saved;
    // the receipt claims a read-back check: it must name the digest it checked, and that digest must be the expected one
    if (!isSha256(digest) || (expected !== undefined && !(isSha256(expected) && sameHex(digest, expected)))) {
      return { result: "error", error: `保存回执缺有效 sha256 或与校验基准不一致（${JSON.stringify(reply).slice(0, 120)}）——不宣称校验通过，请人工核对 ${String(path)}` };
    }
    r.audit.append({
      at: at(),
      kind: "api_summary",
      summary: `产物已保存落盘 ${String(path)}（${String(bytes)}B·sha256 ${digest.slice(0, 12)}…·读回校验=下载字节·基准=${String(basis)}）`,
    });
    return { result: "saved", path: String(path), bytes: Number(bytes), sha256: digest, basis: String(basis) };
  }
  if (saved?.result === "cancelled") {
    r.audit.append({ at: at(), kind: "api_summary", summary: "保存已取消（未创建文件、未下载）" });
    return { result: "cancelled" };
  }
  return { result: "error", error: (JSON.stringify(reply) ?? String(reply)).slice(0, 160) };
}

export interface BrowserSide {
  /** The page's Web Crypto digest; without it nothing can be checked, so nothing is saved. */
  subtle: SubtleCrypto | undefined;
  offerDownload(bytes: Uint8Array, mime: string, fileName: string): void;
}

/** Offers bytes to the browser's download. */
export function offerDownload(bytes: Uint8Array, mime: string, fileName: string): void {
  void saveDownload(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime }), fileName);
}

export const BROWSER_SIDE: BrowserSide = {
  get subtle() {
    return globalThis.crypto?.subtle;
  },
  offerDownload,
};

/** The browser preview's save: fetch, hash in the page, check, then download. A refusal throws before any download. */
export async function saveInBrowser(r: SaveRequest, side: BrowserSide = BROWSER_SIDE): Promise<SaveReceipt> {
  const subtle = side.subtle;
  if (!subtle) throw new Error("浏览器无 Web Crypto（SHA-256 不可用）——无法核对下载字节，拒绝保存");
  const reply = await r.bridge.artifact_content(ids(r));
  if (typeof reply?.data_b64 !== "string" || reply.data_b64 === "") throw new Error("产物内容为空");
  const bytes = decodeBase64(reply.data_b64);
  const localHash = await sha256Hex(subtle, bytes);
  const { state, basis } = verifyDownload({ entry: r.entry, reply, localHash, acceptChanged: r.acceptChanged });
  const changed = state === "changed";
  const fileName = suggestedName(r.entry, r.index, changed);
  side.offerDownload(bytes, reply.mime || "application/octet-stream", fileName);
  r.audit.append({
    at: at(),
    kind: "api_summary",
    summary: `产物下载已发起 ${displayName(r.entry, r.index)}（${changed ? "⚠️非原验证产物" : "原验证产物"}·sha256 ${localHash.slice(0, 12)}…·${basis}）`,
  });
  return { result: "downloaded", fileName, sha256: localHash, basis };
}
