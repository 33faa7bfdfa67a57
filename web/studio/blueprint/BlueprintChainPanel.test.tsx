// @vitest-environment jsdom
// The blueprint chain over the browser-preview mock bridge, its answers
// replaced per test: the whole road, each step's refusal as the server or the
// bridge words it, and the plans and replies that no longer belong to what the
// user sees.
import { createHash } from "node:crypto";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AuditStore } from "../../audit/auditStore";
import { createMockBridge, type MockBridge, type MockOverrides } from "../../bridge/mockBridge";
import { PREVIEW_DEMO } from "../../shell/previewDemo";
import { BLUEPRINT_TEMPLATE } from "./blueprintTexts";
import { BlueprintChainPanel } from "./BlueprintChainPanel";

afterEach(cleanup);
// a whole tab rendered in jsdom: on a loaded machine the first render alone can pass the default 5 s
vi.setConfig({ testTimeout: 20_000 });

const BYTES = "合计：3\n";
const SHA = createHash("sha256").update(BYTES).digest("hex");
const B64 = Buffer.from(BYTES).toString("base64");
const SIZE = Buffer.byteLength(BYTES);
const RUN = "agentloop:bp-7";

const SAVED = {
  blueprint_id: "bp-7f3a",
  revision: 3,
  name: "数据汇总报告（双积木模板）",
  readiness: { draft_valid: true, resolvable: true, preparable: false, blockers: ["office.summary 未授权"] },
  resolution: { missing: ["office.summary"] },
};
const PREPARED = {
  prepared_id: "prep-bp-0123456789abcdef0123",
  task_label: "bp-desktop",
  plan: {
    plan_digest: "9f".repeat(32),
    acceptance_mode: "strict",
    authorization: { grants: ["grant-acme-7"] },
    steps: [
      { step_id: "produce", target: { name: "data.numbers", version: "1.0.0", digest: "ab".repeat(32) }, inputs: { records: [] } },
      { step_id: "report", target: { name: "office.summary", version: "1.2.0" }, inputs: { rows: { $from: "produce", key: "rows" } }, needs: ["produce"] },
    ],
  },
  acceptance_spec: { files: [{ path: "report.md", must_contain: ["合计", "月份"], min_bytes: 64 }, { must_contain: ["x"] }] },
};
const ARTIFACTS = {
  artifacts: [
    { artifact_id: "art-1", name: "report.md", promoted: true, integrity: "intact", size_bytes: 10, recorded_sha256: SHA },
    { artifact_id: "art-2", name: "rows.csv", integrity: "changed", size_bytes: 5, recorded_sha256: "1a".repeat(32) },
    { artifact_id: "art-3", integrity: "intact", size_bytes: 10 },
    { artifact_id: "art-4", name: "copy.md", integrity: "intact", recorded_sha256: "2b".repeat(32) },
  ],
};

const ROAD: MockOverrides = {
  app_get_config: () => ({ apiBaseUrl: "https://cmd.example", tenantId: "acme" }),
  blueprint_grants: () => ({
    items: [
      { grant_id: "grant-acme-7-0123456789abcdef", scope: ["cmdcenter", "run"], remaining_uses: 3 },
      { grant_id: "", scope: "x" },
    ],
  }),
  blueprint_save: () => SAVED,
  blueprint_list: () => ({
    items: [{ blueprint_id: "bp-7f3a", name: "数据汇总报告", revision: 3, saved_at: "2026-10-26T02:00:00Z", missing: ["office.summary"], goal: "汇总数据并生成报告" }],
  }),
  blueprint_prepare: () => PREPARED,
  task_submit: () => ({ run_key: RUN, status: "queued", deduplicated: true }),
  run_detail: () => ({ status: "succeeded", verdict: { verdict: "verified" } }),
  run_artifacts: () => ARTIFACTS,
  artifact_content: () => ({ data_b64: B64, sha256: SHA, mime: "text/markdown", size: SIZE, integrity: "intact" }),
  neural_get_snapshot: () => ({ controls: { targets: [{ id: `task:${RUN}`, version: 12 }] } }),
  task_cancel: () => ({ status: "accepted", reason: "user_requested" }),
};

function setup(overrides: MockOverrides = {}) {
  const audit = new AuditStore();
  const bridge: MockBridge = createMockBridge(PREVIEW_DEMO, { ...ROAD, ...overrides });
  render(<BlueprintChainPanel bridge={bridge} audit={audit} />);
  return { bridge, audit };
}

const byId = (id: string) => screen.getByTestId(id);
const queryId = (id: string) => screen.queryByTestId(id);
const text = (id: string) => byId(id).textContent;
const argsOf = (bridge: MockBridge, method: string) => bridge.calls.filter((c) => c.method === method).map((c) => c.args[0]);
const summaries = (audit: AuditStore) => audit.all().map((e) => `${e.kind} ${e.summary}`);
const settle = () => act(async () => undefined);
const CTX = { baseUrl: "https://cmd.example", tenantId: "acme" };

async function click(id: string) {
  fireEvent.click(byId(id));
  await settle();
}

async function saveTemplate() {
  await click("bp-template-btn");
  await click("bp-save-btn");
  await waitFor(() => byId("bp-save-info"));
}

async function prepareSaved() {
  await saveTemplate();
  await click("bp-prepare-btn");
  await waitFor(() => byId("bp-prepared"));
}

async function submitPrepared() {
  await prepareSaved();
  await click("bp-confirm-check");
  await click("bp-submit-btn");
  await waitFor(() => byId("bp-run-card"));
}

describe("the blueprint road", () => {
  it("saves the template, lists it, prepares the frozen plan and submits it with the chosen grants", async () => {
    const { bridge, audit } = setup();
    await waitFor(() => byId("bp-grants"));
    expect(text("bp-grants")).toContain("grant-acme-7-0123456（cmdcenter/run·余 3）");
    expect((byId("bp-grant-grant-acme-7-0123456789abcdef") as HTMLInputElement).checked).toBe(true);
    expect((byId("bp-grant-") as HTMLInputElement).disabled).toBe(true);

    await saveTemplate();
    expect(argsOf(bridge, "blueprint_save")).toEqual([{ ...CTX, payload: BLUEPRINT_TEMPLATE }]);
    expect((byId("bp-json") as HTMLTextAreaElement).value).toBe(JSON.stringify(BLUEPRINT_TEMPLATE, null, 2));
    expect(text("bp-save-info")).toBe(
      "已保存 bp-7f3a 修订 3（数据汇总报告（双积木模板））——三层就绪：结构 ✅ / 解析 ✅ / 可准备 ❌；缺能力：office.summary；阻塞：office.summary 未授权",
    );
    expect(text("bp-selected")).toBe("当前蓝图：bp-7f3a");
    expect(text("bp-list-note")).toBe("1 份蓝图（同名只露最新修订）");
    expect(text("bp-list")).toContain("数据汇总报告 修订 3 · 2026-10-26T02:00:00Z 缺能力：office.summary汇总数据并生成报告");

    await click("bp-prepare-btn");
    await waitFor(() => byId("bp-prepared"));
    const plan = text("bp-prepared");
    expect(plan).toContain(`冻结计划（服务端权威）：2 步 · plan_digest ${"9f".repeat(8)}… · 任务标签 bp-desktop · 验收模式 strict`);
    expect(plan).toContain(`produce：data.numbers@1.0.0 digest ${"ab".repeat(6)}…绑定：（无绑定）；依赖：（无）`);
    expect(plan).toContain("report：office.summary@1.2.0（digest 未回传）绑定：rows ⇐ produce.rows；依赖：produce");
    expect(plan).toContain('权限：{"grants":["grant-acme-7"]}');
    expect(plan).toContain("验收判据（服务端生成，不可削弱）：report.md 须含[合计/月份] ≥64B；? 须含[x] ≥0B；成本：未知（未计价≠0）");
    expect(plan).toContain("prepared_id prep-bp-0123456789ab…");
    expect(byId("bp-submit-btn")).toHaveProperty("disabled", true);

    await click("bp-confirm-check");
    await click("bp-submit-btn");
    await waitFor(() => byId("bp-run-card"));
    const [submitted] = argsOf(bridge, "task_submit") as Record<string, unknown>[];
    expect(submitted).toEqual({
      ...CTX,
      goalText: "汇总数据并生成报告",
      idemKey: expect.stringMatching(/^[0-9a-f-]{36}$/),
      preparedId: PREPARED.prepared_id,
      grantRefs: ["grant-acme-7-0123456789abcdef"],
      background: true,
    });
    expect(plan).toContain(`幂等 ${(submitted.idemKey as string).slice(0, 14)}…`);
    expect(queryId("bp-prepared")).toBeNull();
    expect(text("bp-run-card")).toContain(`run ${RUN}状态：queued（神经星环图同 run 节点由 SSE 实时更新）上下文：租户 acme`);
    expect(summaries(audit)).toEqual([
      "authz 蓝图已保存 bp-7f3a 修订 3（零执行）",
      "authz 蓝图受信准备 prep-bp-01234567…（2 步冻结·零执行零扣费）",
      `intent 蓝图任务已提交 run ${RUN}（prepared prep-bp-01234567…·幂等 ${(submitted.idemKey as string).slice(0, 14)}…·命中原 run）`,
    ]);
  });

  it("refreshes the card, reads artifacts back against their records and cancels with the snapshot's version", async () => {
    const { bridge, audit } = setup();
    await submitPrepared();
    await click("bp-refresh-btn");
    await waitFor(() => expect(text("bp-run-card")).toContain("状态：succeeded·GoalVerifier:verified"));
    expect(argsOf(bridge, "run_artifacts")).toEqual([{ ...CTX, runKey: RUN }]);
    const items = [...byId("bp-artifacts").querySelectorAll("li")].map((li) => li.textContent);
    expect(items).toEqual([
      `完整产物 完整性：与记录一致 report.md · 10B · 记录 sha256 ${SHA.slice(0, 10)}…读回核对`,
      `中间产物（如实保留） 完整性：⚠️内容已变化 rows.csv · 5B · 记录 sha256 ${"1a".repeat(5)}…`,
      "中间产物（如实保留） 完整性：与记录一致 产物3 · 10B读回核对",
      `中间产物（如实保留） 完整性：与记录一致 copy.md · ?B · 记录 sha256 ${"2b".repeat(5)}…读回核对`,
    ]);
    expect(queryId("bp-art-read-1")).toBeNull();

    await click("bp-art-read-0");
    await waitFor(() => expect(text("bp-artifact-note")).toBe(`report.md 读回核对通过（${SIZE}B·sha256 ${SHA.slice(0, 12)}… = 服务端记录）`));
    await click("bp-art-read-2");
    await waitFor(() => expect(text("bp-artifact-note")).toBe(`产物3 读回 ${SIZE}B（text/markdown）——记录 hash 缺失，无法核对（如实）`));
    await click("bp-art-read-3");
    await waitFor(() => expect(text("bp-artifact-note")).toBe(`copy.md 核对失败：本地 ${SHA.slice(0, 12)}… ≠ 记录 ${"2b".repeat(6)}…（拒绝采信）`));
    expect(argsOf(bridge, "artifact_content")[0]).toEqual({ ...CTX, runKey: RUN, artifactId: "art-1" });

    await click("bp-cancel-btn");
    await waitFor(() => expect(text("bp-run-card")).toContain("状态：cancel_requested→accepted user_requested（"));
    expect(argsOf(bridge, "task_cancel")).toEqual([{ ...CTX, runKey: RUN, expectedVersion: "12" }]);
    expect(summaries(audit).slice(3)).toEqual([
      `verification 蓝图产物读回 report.md（${SIZE}B·核对 通过）`,
      `verification 蓝图产物读回 产物3（${SIZE}B·核对 无从核对）`,
      `verification 蓝图产物读回 copy.md（${SIZE}B·核对 失败）`,
      `intent 蓝图任务取消请求 ${RUN}（在途副作用如实保留）`,
    ]);
  });

  it("restores a saved blueprint into the editor and drops the plan prepared before", async () => {
    const payload = { ...BLUEPRINT_TEMPLATE, name: "恢复的蓝图" };
    const { bridge, audit } = setup({ blueprint_get: () => ({ blueprint_id: "bp-old", revision: 2, payload }) });
    await prepareSaved();
    await click("bp-confirm-check");
    await click("bp-restore-0");
    await waitFor(() => expect(text("bp-selected")).toBe("当前蓝图：bp-old"));
    expect(argsOf(bridge, "blueprint_get")).toEqual([{ ...CTX, blueprintId: "bp-7f3a" }]);
    expect((byId("bp-json") as HTMLTextAreaElement).value).toBe(JSON.stringify(payload, null, 2));
    expect(queryId("bp-prepared")).toBeNull();
    expect(summaries(audit).at(-1)).toBe("api_summary 蓝图已恢复 bp-old 修订 2");
  });

  it("submits no grant references when none is chosen, and names the blueprint when the editor has no goal", async () => {
    const { bridge } = setup();
    await waitFor(() => byId("bp-grants"));
    await click("bp-grant-grant-acme-7-0123456789abcdef");
    await prepareSaved();
    fireEvent.change(byId("bp-json"), { target: { value: "{" } });
    await click("bp-prepare-btn");
    await waitFor(() => byId("bp-prepared"));
    await click("bp-confirm-check");
    await click("bp-submit-btn");
    await waitFor(() => byId("bp-run-card"));
    const [submitted] = argsOf(bridge, "task_submit") as Record<string, unknown>[];
    expect(submitted).not.toHaveProperty("grantRefs");
    expect(submitted.goalText).toBe("蓝图 bp-7f3a");
  });
});

describe("what the chain refuses before sending", () => {
  it("sends nothing for text that is not JSON", async () => {
    const { bridge } = setup();
    fireEvent.change(byId("bp-json"), { target: { value: "{ schema: orvik }" } });
    await click("bp-save-btn");
    expect(text("bp-error")).toBe("蓝图 JSON 解析失败（未发送）");
    expect(argsOf(bridge, "blueprint_save")).toEqual([]);
  });

  it("lets the bridge refuse a name of 121 characters before any native call", async () => {
    const { bridge, audit } = setup();
    fireEvent.change(byId("bp-json"), { target: { value: JSON.stringify({ ...BLUEPRINT_TEMPLATE, name: "名".repeat(121) }) } });
    await click("bp-save-btn");
    await waitFor(() => expect(text("bp-error")).toBe("payload.name 需 ≤120 字符"));
    expect(bridge.calls.map((c) => c.method)).not.toContain("blueprint_save");
    expect(summaries(audit)).toEqual(["error blueprint_save 失败: payload.name 需 ≤120 字符"]);
    expect(queryId("bp-selected")).toBeNull();
  });

  it("shows a step the server prepared without a target as unknown", async () => {
    setup({ blueprint_prepare: () => ({ plan_id: "plan-1", plan: { steps: [{ inputs: "x" }] } }) });
    await prepareSaved();
    const plan = text("bp-prepared");
    expect(plan).toContain("：1 步 · plan_digest （未回传） · 任务标签 （未回传） · 验收模式 （未回传）");
    expect(plan).toContain("?：?@（未知）（digest 未回传）绑定：（无绑定）；依赖：（无）");
    expect(plan).toContain("权限：（未回传授权摘要）");
    expect(plan).toContain("验收判据（服务端生成，不可削弱）：（服务端未回传判据明细）");
  });
});

describe("a plan that no longer belongs to the editor", () => {
  it("is hidden by an edit of one character, with its confirmation", async () => {
    const { bridge } = setup();
    await prepareSaved();
    await click("bp-confirm-check");
    const editor = byId("bp-json") as HTMLTextAreaElement;
    fireEvent.change(editor, { target: { value: `${editor.value} ` } });
    expect(queryId("bp-prepared")).toBeNull();
    await click("bp-prepare-btn");
    await waitFor(() => byId("bp-prepared"));
    expect((byId("bp-confirm-check") as HTMLInputElement).checked).toBe(false);
    expect(argsOf(bridge, "task_submit")).toEqual([]);
  });

  it("is dropped when the editor changed while the server prepared it", async () => {
    let answer: (v: unknown) => void = () => undefined;
    const { audit } = setup({ blueprint_prepare: () => new Promise((resolve) => (answer = resolve)) });
    await saveTemplate();
    await click("bp-prepare-btn");
    fireEvent.change(byId("bp-json"), { target: { value: "{}" } });
    await act(async () => answer(PREPARED));
    expect(queryId("bp-prepared")).toBeNull();
    expect(summaries(audit)).toEqual(["authz 蓝图已保存 bp-7f3a 修订 3（零执行）"]);
    expect(byId("bp-prepare-btn")).toHaveProperty("disabled", false);
  });

  it("is kept when a save of a stale revision is refused", async () => {
    let conflict = false;
    const { audit } = setup({
      blueprint_save: () => (conflict ? Promise.reject("CONFLICT: 修订并发冲突（409，重新拉取最新修订再改）") : SAVED),
    });
    await prepareSaved();
    conflict = true;
    await click("bp-save-btn");
    await waitFor(() => expect(text("bp-error")).toBe("CONFLICT: 修订并发冲突（409，重新拉取最新修订再改）"));
    expect(text("bp-selected")).toBe("当前蓝图：bp-7f3a");
    expect(queryId("bp-save-info")).toBeNull();
    expect(byId("bp-prepared")).toBeTruthy();
    expect(summaries(audit).at(-1)).toBe("error blueprint_save 失败: CONFLICT: 修订并发冲突（409，重新拉取最新修订再改）");
  });
});

describe("each step's failure, as the server words it", () => {
  const rejects = (text: string) => () => Promise.reject(text);
  const FORBIDDEN = "PERMISSION_DENIED: HTTP 403（身份缺 cmdcenter scope 或未绑定该租户主体）";

  it("shows a failed grant list and still lets the road go on", async () => {
    setup({ blueprint_grants: rejects(FORBIDDEN) });
    await waitFor(() => byId("bp-grants-err"));
    expect(text("bp-grants-err")).toBe(`授权列表加载失败：${FORBIDDEN}（提交可能因缺授权被拒）`);
    expect(queryId("bp-grants")).toBeNull();
  });

  it.each<[string, MockOverrides, string]>([
    ["the list", { blueprint_list: rejects("OFFLINE: HTTP 502") }, "OFFLINE: HTTP 502"],
    ["an empty list", { blueprint_list: () => ({ items: [] }) }, ""],
  ])("refreshing %s", async (_what, overrides, error) => {
    setup(overrides);
    await click("bp-list-btn");
    if (error) await waitFor(() => expect(text("bp-error")).toBe(error));
    else await waitFor(() => expect(text("bp-list-note")).toBe("本租户暂无服务器蓝图"));
  });

  it.each<[string, MockOverrides, string]>([
    ["a missing blueprint", { blueprint_get: rejects("ARGS_INVALID: 蓝图不存在或跨租户（404）") }, "ARGS_INVALID: 蓝图不存在或跨租户（404）"],
    ["a reply without payload", { blueprint_get: () => ({ blueprint_id: "bp-7f3a", payload: "x" }) }, "恢复响应缺 payload（拒猜）"],
  ])("restoring %s", async (_what, overrides, error) => {
    setup(overrides);
    await saveTemplate();
    const before = (byId("bp-json") as HTMLTextAreaElement).value;
    await click("bp-restore-0");
    await waitFor(() => expect(text("bp-error")).toBe(error));
    expect((byId("bp-json") as HTMLTextAreaElement).value).toBe(before);
  });

  it.each<[string, MockOverrides, string]>([
    ["a refused preparation", { blueprint_prepare: rejects("REJECTED: 服务端拒绝（422）office.summary 未发布") }, "REJECTED: 服务端拒绝（422）office.summary 未发布"],
    ["a reply without an id", { blueprint_prepare: () => ({ plan: { steps: [] } }) }, '准备响应缺 prepared_id/plan_id：{"plan":{"steps":[]}}'],
  ])("preparing %s", async (_what, overrides, error) => {
    const { audit } = setup(overrides);
    await saveTemplate();
    await click("bp-prepare-btn");
    await waitFor(() => expect(text("bp-prepare-error")).toBe(error));
    expect(queryId("bp-prepared")).toBeNull();
    expect(summaries(audit).at(-1)).toBe(`error blueprint_prepare 被拒: ${error}`);
  });

  it.each<[string, MockOverrides, string]>([
    ["a refused submission", { task_submit: rejects("PERMISSION_DENIED: 授权已撤销") }, "PERMISSION_DENIED: 授权已撤销"],
    ["a reply without a run key", { task_submit: () => ({ status: "queued" }) }, '提交响应无 run_key：{"status":"queued"}'],
  ])("submitting %s", async (_what, overrides, error) => {
    setup(overrides);
    await prepareSaved();
    await click("bp-confirm-check");
    await click("bp-submit-btn");
    await waitFor(() => expect(text("bp-run-error")).toBe(error));
    expect(queryId("bp-run-card")).toBeNull();
    expect(byId("bp-prepared")).toBeTruthy();
  });

  // the two reads of a refresh stand alone: one failing keeps what the other brought
  it.each<[string, MockOverrides, string, string, string, number]>([
    ["a failed detail", { run_detail: rejects("ARGS_INVALID: run 不存在或跨租户（404）") }, "bp-refresh-btn", "ARGS_INVALID: run 不存在或跨租户（404）", "queued", 4],
    ["failed artifacts", { run_artifacts: rejects("OFFLINE: HTTP 503") }, "bp-refresh-btn", "OFFLINE: HTTP 503", "succeeded·GoalVerifier:verified", 0],
    [
      "a snapshot without the run",
      { neural_get_snapshot: () => ({ controls: { targets: [] } }) },
      "bp-cancel-btn",
      `快照 controls 中无 ${RUN} 的版本（任务可能已终态/撤权出流）`,
      "queued",
      0,
    ],
    ["a stale version", { task_cancel: rejects("OFFLINE: HTTP 409") }, "bp-cancel-btn", "OFFLINE: HTTP 409", "queued", 0],
  ])("on the card, %s", async (_what, overrides, button, error, status, artifacts) => {
    setup(overrides);
    await submitPrepared();
    await click(button);
    await waitFor(() => expect(text("bp-run-error")).toBe(error));
    expect(text("bp-run-card")).toContain(`状态：${status}（`);
    expect(byId("bp-artifacts").children).toHaveLength(artifacts);
  });

  it.each<[string, MockOverrides, string]>([
    ["empty content", { artifact_content: () => ({ data_b64: "", sha256: "", mime: "", size: 0, integrity: "intact" }) }, "产物读回失败：产物内容为空"],
    [
      "a refused read",
      { artifact_content: rejects("PERMISSION_DENIED: 产物内容被拒（授权撤销/非本 run 归属）") },
      "产物读回失败：PERMISSION_DENIED: 产物内容被拒（授权撤销/非本 run 归属）",
    ],
  ])("reading back %s", async (_what, overrides, note) => {
    setup(overrides);
    await submitPrepared();
    await click("bp-refresh-btn");
    await waitFor(() => byId("bp-art-read-0"));
    await click("bp-art-read-0");
    await waitFor(() => expect(text("bp-artifact-note")).toBe(note));
  });

  it("keeps a refresh's answer off a card that a new submission replaced", async () => {
    let answer: (v: unknown) => void = () => undefined;
    let runs = 0;
    let detail = 0;
    const { bridge } = setup({
      run_detail: () => (++detail === 1 ? new Promise((resolve) => (answer = resolve)) : { status: "running" }),
      task_submit: () => ({ run_key: `${RUN}-${++runs}`, status: "queued" }),
    });
    await submitPrepared();
    await click("bp-refresh-btn");
    // a second road while the first card's refresh is still out
    await click("bp-prepare-btn");
    await waitFor(() => byId("bp-prepared"));
    expect(text("bp-run-card")).toContain(`run ${RUN}-1`);
    await click("bp-confirm-check");
    await click("bp-submit-btn");
    await waitFor(() => expect(text("bp-run-card")).toContain(`run ${RUN}-2状态：queued`));
    await act(async () => answer({ status: "failed" }));
    expect(text("bp-run-card")).toContain("状态：queued");
    expect(argsOf(bridge, "run_artifacts")).toEqual([{ ...CTX, runKey: `${RUN}-1` }]);
    expect(byId("bp-artifacts").children).toHaveLength(0);
  });
});
