// The names a run artifact is shown and saved under, and the check of
// downloaded bytes against the digests the server recorded. Nothing is ever
// called verified unless both digests of the comparison are there and agree.
import type { ArtifactContent, RunArtifact } from "../../bridge/replies";
import { integrityOf, isSha256, sameHex } from "../../lib/runs/integrity";

export function displayName(entry: RunArtifact, index: number): string {
  return entry.name || entry.filename || `产物${index + 1}`;
}

// eslint-disable-next-line no-control-regex -- control characters are what it removes
const FILE_NAME_FORBIDDEN = /[\\/:*?"<>|\u0000-\u001f]/g;

/**
 * The file name a save proposes: "changed-" for changed bytes, then the
 * display name with the characters a file name cannot hold replaced, at most
 * 128 characters (the save dialog only proposes it; the user picks the path).
 */
export function suggestedName(entry: RunArtifact, index: number, changed: boolean): string {
  const shown = displayName(entry, index).trim().replace(FILE_NAME_FORBIDDEN, "_");
  const name = (changed ? "changed-" : "") + (shown || `artifact-${entry.artifact_id ?? ""}`);
  return [...name].slice(0, 128).join("");
}

const why = (v: unknown) => (typeof v === "string" && v !== "" ? "格式错误" : "空");

export interface DownloadCheck {
  entry: RunArtifact;
  reply: ArtifactContent;
  /** SHA-256 of the downloaded bytes, lower-case hex. */
  localHash: string;
  acceptChanged: boolean;
}

export interface Verified {
  state: string;
  basis: string;
}

/** The basis on which downloaded bytes may be saved; a refusal throws its text. */
export function verifyDownload({ entry, reply, localHash, acceptChanged }: DownloadCheck): Verified {
  const state = typeof reply.integrity === "string" && reply.integrity !== "" ? reply.integrity : integrityOf(entry);
  const recorded = entry.recorded_sha256;
  const current = reply.server_current_sha256 || entry.current_sha256;
  const local = localHash.slice(0, 12);
  if (state === "intact") {
    if (!isSha256(recorded)) throw new Error(`核对失败：服务端记录 hash 缺失/格式错误（${why(recorded)}）——按合同不默认 intact，拒绝保存`);
    if (!sameHex(localHash, recorded)) throw new Error(`核对失败：下载字节 hash 与服务端记录不一致（本地 ${local}… ≠ 记录 ${recorded.slice(0, 12)}…）——拒绝保存`);
    return { state, basis: "核对通过（intact：本地字节=服务端记录）" };
  }
  if (state === "changed" && acceptChanged) {
    if (!isSha256(current)) throw new Error(`核对失败：changed 响应缺服务端当前 hash（${why(current)}）——拒绝另存`);
    if (!sameHex(localHash, current)) throw new Error(`核对失败：下载字节 hash 与服务端当前值不一致（本地 ${local}… ≠ 当前 ${current.slice(0, 12)}…）——拒绝另存`);
    // "≠ recorded" must be shown, not assumed: without a record there is nothing to differ from
    if (!isSha256(recorded)) throw new Error(`核对失败：changed 产物缺服务端记录 hash（${why(recorded)}）——无从核对已变化，拒绝另存`);
    if (sameHex(localHash, recorded)) throw new Error("核对失败：changed 产物字节与记录 hash 相同（与已变化状态矛盾）——拒绝另存");
    return { state, basis: "核对通过（changed：本地字节=服务端当前值，≠记录值——非原验证产物）" };
  }
  throw new Error(`不支持该完整性状态的保存（integrity=${state || "未知/缺失"}）——仅 intact 默认保存、changed 显式另存`);
}
