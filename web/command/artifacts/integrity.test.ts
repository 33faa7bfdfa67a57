import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import type { ArtifactContent, RunArtifact } from "../../bridge/replies";
import { displayName, suggestedName, verifyDownload } from "./integrity";

const hex = (text: string) => createHash("sha256").update(text).digest("hex");
const LOCAL = hex("bytes now");
const OLD = hex("bytes recorded");
const content = (more: Partial<ArtifactContent> = {}): ArtifactContent => ({ data_b64: "", integrity: "", mime: "", sha256: "", size: 0, ...more });
const entry = (more: Partial<RunArtifact> = {}): RunArtifact => ({ artifact_id: "a1", name: "report.md", ...more });

describe("verifyDownload", () => {
  it.each<[string, RunArtifact, ArtifactContent, boolean, string]>([
    ["intact bytes that match the record", entry({ integrity: "intact", recorded_sha256: LOCAL }), content(), false, "核对通过（intact：本地字节=服务端记录）"],
    ["a record in upper case", entry({ integrity: "intact", recorded_sha256: LOCAL.toUpperCase() }), content(), false, "核对通过（intact：本地字节=服务端记录）"],
    [
      "the reply's state before the entry's",
      entry({ integrity: "changed", recorded_sha256: LOCAL }),
      content({ integrity: "intact" }),
      false,
      "核对通过（intact：本地字节=服务端记录）",
    ],
    [
      "confirmed changed bytes that match the current digest and differ from the record",
      entry({ integrity: "changed", recorded_sha256: OLD }),
      content({ integrity: "changed", server_current_sha256: LOCAL }),
      true,
      "核对通过（changed：本地字节=服务端当前值，≠记录值——非原验证产物）",
    ],
    [
      "the entry's current digest when the reply names none",
      entry({ integrity: "changed", recorded_sha256: OLD, current_sha256: LOCAL }),
      content({ integrity: "changed" }),
      true,
      "核对通过（changed：本地字节=服务端当前值，≠记录值——非原验证产物）",
    ],
  ])("passes %s", (_what, e, reply, acceptChanged, basis) => {
    expect(verifyDownload({ entry: e, reply, localHash: LOCAL, acceptChanged }).basis).toBe(basis);
  });

  it.each<[string, RunArtifact, ArtifactContent, boolean, string]>([
    [
      "intact without a record",
      entry({ integrity: "intact", recorded_sha256: "" }),
      content(),
      false,
      "核对失败：服务端记录 hash 缺失/格式错误（空）——按合同不默认 intact，拒绝保存",
    ],
    [
      "intact with a malformed record",
      entry({ integrity: "intact", recorded_sha256: "abc" }),
      content(),
      false,
      "核对失败：服务端记录 hash 缺失/格式错误（格式错误）——按合同不默认 intact，拒绝保存",
    ],
    [
      "intact bytes that differ from the record",
      entry({ integrity: "intact", recorded_sha256: OLD }),
      content(),
      false,
      `核对失败：下载字节 hash 与服务端记录不一致（本地 ${LOCAL.slice(0, 12)}… ≠ 记录 ${OLD.slice(0, 12)}…）——拒绝保存`,
    ],
    [
      "changed without a current digest",
      entry({ integrity: "changed", recorded_sha256: OLD }),
      content({ integrity: "changed" }),
      true,
      "核对失败：changed 响应缺服务端当前 hash（空）——拒绝另存",
    ],
    [
      "changed bytes that differ from the current digest",
      entry({ integrity: "changed", recorded_sha256: OLD }),
      content({ integrity: "changed", server_current_sha256: OLD }),
      true,
      `核对失败：下载字节 hash 与服务端当前值不一致（本地 ${LOCAL.slice(0, 12)}… ≠ 当前 ${OLD.slice(0, 12)}…）——拒绝另存`,
    ],
    [
      "changed without a record to differ from",
      entry({ integrity: "changed" }),
      content({ integrity: "changed", server_current_sha256: LOCAL }),
      true,
      "核对失败：changed 产物缺服务端记录 hash（空）——无从核对已变化，拒绝另存",
    ],
    [
      "changed bytes that hash to the record",
      entry({ integrity: "changed", recorded_sha256: LOCAL }),
      content({ integrity: "changed", server_current_sha256: LOCAL }),
      true,
      "核对失败：changed 产物字节与记录 hash 相同（与已变化状态矛盾）——拒绝另存",
    ],
    [
      "changed without the confirmation",
      entry({ integrity: "changed", recorded_sha256: OLD }),
      content({ server_current_sha256: LOCAL }),
      false,
      "不支持该完整性状态的保存（integrity=changed）——仅 intact 默认保存、changed 显式另存",
    ],
    ["a missing file", entry({ integrity: "missing" }), content(), false, "不支持该完整性状态的保存（integrity=missing）——仅 intact 默认保存、changed 显式另存"],
    ["no state at all", entry(), content(), false, "不支持该完整性状态的保存（integrity=unrecorded）——仅 intact 默认保存、changed 显式另存"],
    ["an empty state", entry({ integrity: "" }), content(), false, "不支持该完整性状态的保存（integrity=未知/缺失）——仅 intact 默认保存、changed 显式另存"],
  ])("refuses %s", (_what, e, reply, acceptChanged, text) => {
    expect(() => verifyDownload({ entry: e, reply, localHash: LOCAL, acceptChanged })).toThrow(text);
  });
});

describe("names and labels", () => {
  it.each<[RunArtifact, number, boolean, string, string]>([
    [entry(), 0, false, "report.md", "report.md"],
    [entry({ name: "", filename: "out.csv" }), 0, true, "out.csv", "changed-out.csv"],
    [entry({ name: undefined }), 2, false, "产物3", "产物3"],
    [entry({ name: "季度/报告:v2?.md" }), 0, false, "季度/报告:v2?.md", "季度_报告_v2_.md"],
    [entry({ name: "   " }), 0, true, "   ", "changed-artifact-a1"],
    [entry({ name: "x".repeat(200) }), 0, true, "x".repeat(200), `changed-${"x".repeat(120)}`],
  ])("%j", (e, i, changed, shown, file) => {
    expect(displayName(e, i)).toBe(shown);
    expect(suggestedName(e, i, changed)).toBe(file);
  });
});
