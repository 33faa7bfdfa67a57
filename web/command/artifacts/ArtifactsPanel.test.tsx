// @vitest-environment jsdom
// The artifacts panel over the mock bridge: what each state offers, what the
// native save is asked for, and the browser preview's own digest check.
import { createHash } from "node:crypto";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuditStore } from "../../audit/auditStore";
import { createMockBridge, type MockBridge, type MockOverrides } from "../../bridge/mockBridge";
import type { RunArtifact } from "../../bridge/replies";
import type { RuntimeId } from "../../bridge/runtime";
import { PREVIEW_DEMO } from "../../shell/previewDemo";
import type { RunCard } from "../revision";
import { ArtifactsPanel } from "./ArtifactsPanel";

const BYTES = "合计 78\n";
const HASH = createHash("sha256").update(BYTES).digest("hex");
const OLD = createHash("sha256").update("recorded").digest("hex");
const B64 = Buffer.from(BYTES).toString("base64");
const CARD: RunCard = { runKey: "run-1", status: "done", goal: "g", at: "", tenant: "acme", origin: "https://cmd.example", generation: 2, idemKey: "d15-x" };

const intact: RunArtifact = { artifact_id: "a1", name: "report.md", promoted: true, integrity: "intact", size_bytes: 10, recorded_sha256: HASH, step_verdict: "pass" };
const changed: RunArtifact = { artifact_id: "a2", name: "sheet.csv", integrity: "changed", size_bytes: 5, recorded_sha256: OLD, current_sha256: HASH };

function Host({ bridge, audit, runtime, artifacts }: { bridge: MockBridge; audit: AuditStore; runtime: RuntimeId; artifacts: RunArtifact[] }) {
  const [error, setError] = useState("");
  return <ArtifactsPanel bridge={bridge} audit={audit} runtime={runtime} card={CARD} artifacts={artifacts} error={error} onError={setError} />;
}

function setup(runtime: RuntimeId, artifacts: RunArtifact[], overrides: MockOverrides = {}) {
  const audit = new AuditStore();
  const bridge = createMockBridge(PREVIEW_DEMO, overrides);
  render(<Host bridge={bridge} audit={audit} runtime={runtime} artifacts={artifacts} />);
  return { bridge, audit };
}

const byId = (id: string) => screen.getByTestId(id);
const queryId = (id: string) => screen.queryByTestId(id);
const argsOf = (bridge: MockBridge, method: string) => bridge.calls.filter((c) => c.method === method).map((c) => c.args[0]);
const rows = () => [...byId("orvd-artifacts").querySelectorAll("li")].map((li) => li.textContent);

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

describe("the list", () => {
  it("says per entry what it is and whether it can be saved", () => {
    setup("deskhost", [
      intact,
      changed,
      { artifact_id: "a3", filename: "gone.bin", integrity: "missing" },
      { artifact_id: "a4", recorded_sha256: null },
      { artifact_id: "a5", name: "old.txt", integrity: "intact", available: false, recorded_sha256: HASH },
    ]);
    expect(rows()).toEqual([
      `完整产物 完整性：与记录一致 report.md · 10B · 记录 sha256 ${HASH.slice(0, 10)}… · 步裁决 pass（promoted 只描述提升，不等于目标验收通过） 保存`,
      `中间产物（如实保留） 完整性：⚠️内容已变化 sheet.csv · 5B · 记录 sha256 ${OLD.slice(0, 10)}… · 当前 ${HASH.slice(0, 10)}… 内容已变化——默认不可保存…`,
      "中间产物（如实保留） 完整性：文件缺失 gone.bin · ?B · 不可保存（文件缺失——保守政策，核对无从谈起）",
      "中间产物（如实保留） 完整性：缺可信记录 产物4 · ?B · 不可保存（缺可信记录——保守政策，核对无从谈起）",
      `中间产物（如实保留） 完整性：与记录一致 old.txt · ?B · 记录 sha256 ${HASH.slice(0, 10)}… · 已下线`,
    ]);
    expect(queryId("orvd-art-save-4")).toBeNull();
  });
});

describe("saving in the desktop runtime", () => {
  it("asks the native save for the recorded digest and shows what it wrote", async () => {
    const saved = {
      result: "saved",
      path: "/home/u/report.md",
      bytes_written: 10,
      saved_sha256: HASH,
      expected_sha256: HASH,
      verified_against: "recorded(记录字节)",
      integrity: "intact",
    };
    const { bridge, audit } = setup("deskhost", [intact], { artifact_save: () => saved });
    fireEvent.click(byId("orvd-art-save-0"));
    await waitFor(() => byId("orvd-save-receipt"));
    expect(argsOf(bridge, "artifact_save")).toEqual([
      { baseUrl: "https://cmd.example", tenantId: "acme", runKey: "run-1", artifactId: "a1", suggestedName: "report.md", expectedRecordedSha256: HASH },
    ]);
    expect(byId("orvd-save-receipt").textContent).toBe(`✅ 已保存落盘：/home/u/report.md（10B · sha256 ${HASH.slice(0, 16)}… · 读回校验=下载字节 · 基准=recorded(记录字节)）`);
    expect(audit.all().map((e) => e.summary)).toEqual([`产物已保存落盘 /home/u/report.md（10B·sha256 ${HASH.slice(0, 12)}…·读回校验=下载字节·基准=recorded(记录字节)）`]);
  });

  it("saves changed bytes only after the confirmation, under a changed- name", async () => {
    const { bridge } = setup("deskhost", [changed]);
    fireEvent.click(byId("orvd-art-changed-0"));
    expect(argsOf(bridge, "artifact_save")).toEqual([]);
    fireEvent.click(byId("orvd-art-save-changed-0"));
    await waitFor(() => byId("orvd-save-receipt"));
    expect(argsOf(bridge, "artifact_save")).toEqual([
      { baseUrl: "https://cmd.example", tenantId: "acme", runKey: "run-1", artifactId: "a2", acceptChanged: true, suggestedName: "changed-sheet.csv", expectedRecordedSha256: OLD },
    ]);
    expect(byId("orvd-save-receipt").textContent).toBe("保存已取消（未创建文件）");
    expect(queryId("orvd-art-changed-confirm-0")).toBeNull();
  });

  it("closes the confirmation without saving", () => {
    const { bridge } = setup("deskhost", [changed]);
    fireEvent.click(byId("orvd-art-changed-0"));
    fireEvent.click(screen.getByText("取消"));
    expect(queryId("orvd-art-changed-confirm-0")).toBeNull();
    expect(argsOf(bridge, "artifact_save")).toEqual([]);
  });

  it.each<[string, MockOverrides["artifact_save"], string, string]>([
    [
      "a native refusal",
      () => Promise.reject("INTEGRITY: 下载字节 sha256 与期望不一致"),
      "保存失败：INTEGRITY: 下载字节 sha256 与期望不一致",
      "INTEGRITY: 下载字节 sha256 与期望不一致",
    ],
    [
      "a receipt without a digest",
      () => ({ result: "saved", path: "/tmp/x", bytes_written: 1, verified_against: "recorded(记录字节)" }),
      '保存失败：保存回执缺有效 sha256 或与校验基准不一致（{"result":"saved","path":"/tmp/x","bytes_written":1,"verified_against":"recorded(记录字节)"}）——不宣称校验通过，请人工核对 /tmp/x',
      "",
    ],
    [
      "a receipt whose digest is not the expected one",
      () => ({ result: "saved", path: "/tmp/x", bytes_written: 1, saved_sha256: HASH, expected_sha256: OLD, verified_against: "recorded(记录字节)" }),
      "保存失败：保存回执缺有效 sha256 或与校验基准不一致",
      "",
    ],
    ["an unknown reply", () => ({ result: "later" }), '保存失败：{"result":"later"}', ""],
  ])("never shows a pass for %s", async (_what, answer, receipt, errorLine) => {
    setup("deskhost", [intact], { artifact_save: answer });
    fireEvent.click(byId("orvd-art-save-0"));
    await waitFor(() => byId("orvd-save-receipt"));
    expect(byId("orvd-save-receipt").textContent).toContain(receipt);
    expect(byId("orvd-save-receipt").textContent).not.toContain("✅");
    expect(queryId("orvd-artifacts-error")?.textContent ?? "").toBe(errorLine);
  });
});

describe("saving in the browser preview", () => {
  let offered: { href: string; download: string }[];
  beforeEach(() => {
    offered = [];
    vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: () => "blob:artifact", revokeObjectURL: () => undefined }));
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      offered.push({ href: this.getAttribute("href") ?? "", download: this.download });
    });
  });

  const content =
    (more: Record<string, unknown> = {}) =>
    () => ({ mime: "text/markdown", size: 10, data_b64: B64, sha256: HASH, integrity: "intact", ...more });

  it("hashes the bytes in the page and downloads them when they are the recorded ones", async () => {
    const { bridge, audit } = setup("mock", [intact], { artifact_content: content() });
    fireEvent.click(byId("orvd-art-save-0"));
    await waitFor(() => byId("orvd-save-receipt"));
    expect(offered).toEqual([{ href: "blob:artifact", download: "report.md" }]);
    expect(argsOf(bridge, "artifact_content")).toEqual([{ baseUrl: "https://cmd.example", tenantId: "acme", runKey: "run-1", artifactId: "a1" }]);
    expect(byId("orvd-save-receipt").textContent).toContain(`下载已发起：report.md（sha256 ${HASH.slice(0, 16)}…`);
    expect(audit.all().map((e) => e.summary)).toEqual([`产物下载已发起 report.md（原验证产物·sha256 ${HASH.slice(0, 12)}…·核对通过（intact：本地字节=服务端记录））`]);
  });

  it("downloads confirmed changed bytes under a changed- name", async () => {
    setup("mock", [changed], { artifact_content: content({ integrity: "changed", server_current_sha256: HASH }) });
    fireEvent.click(byId("orvd-art-changed-0"));
    fireEvent.click(byId("orvd-art-save-changed-0"));
    await waitFor(() => byId("orvd-save-receipt"));
    expect(offered).toEqual([{ href: "blob:artifact", download: "changed-sheet.csv" }]);
  });

  it.each<[string, RunArtifact, MockOverrides["artifact_content"], string]>([
    [
      "bytes that are not the recorded ones",
      { ...intact, recorded_sha256: OLD },
      content(),
      `核对失败：下载字节 hash 与服务端记录不一致（本地 ${HASH.slice(0, 12)}… ≠ 记录 ${OLD.slice(0, 12)}…）——拒绝保存`,
    ],
    ["an entry without a record", { ...intact, recorded_sha256: "" }, content(), "核对失败：服务端记录 hash 缺失/格式错误（空）——按合同不默认 intact，拒绝保存"],
    ["an empty content", intact, content({ data_b64: "" }), "产物内容为空"],
  ])("refuses %s before any download", async (_what, entry, answer, text) => {
    setup("mock", [entry], { artifact_content: answer });
    fireEvent.click(byId("orvd-art-save-0"));
    await waitFor(() => byId("orvd-artifacts-error"));
    expect(byId("orvd-artifacts-error").textContent).toBe(text);
    expect(offered).toEqual([]);
    expect(queryId("orvd-save-receipt")).toBeNull();
  });

  it("refuses to save at all without Web Crypto, fetching nothing", async () => {
    vi.stubGlobal("crypto", { getRandomValues: globalThis.crypto.getRandomValues.bind(globalThis.crypto) });
    const { bridge } = setup("mock", [intact], { artifact_content: content() });
    fireEvent.click(byId("orvd-art-save-0"));
    await waitFor(() => byId("orvd-artifacts-error"));
    expect(byId("orvd-artifacts-error").textContent).toBe("浏览器无 Web Crypto（SHA-256 不可用）——无法核对下载字节，拒绝保存");
    expect(argsOf(bridge, "artifact_content")).toEqual([]);
    expect(offered).toEqual([]);
  });
});
