// @vitest-environment jsdom
// The command road over the browser-preview mock bridge, its answers replaced
// per test: what is submitted, what is refused, and which replies are dropped.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { AuditStore } from "../audit/auditStore";
import { CLOUD_API_BASE } from "../bridge/cloudPreview";
import { createMockBridge, type MockBridge, type MockOverrides } from "../bridge/mockBridge";
import type { PlanPreviewReply } from "../bridge/replies";
import { PREVIEW_DEMO } from "../shell/previewDemo";
import { CommandTab, type CommandTabProps, type EvidenceSeed } from "./CommandTab";

afterEach(cleanup);

const DIGEST = "c0ffee".repeat(10) + "abcd";
const GOAL = "汇总全年销售数据";

const PLAN: PlanPreviewReply = {
  understoodGoalZh: "理解目标：汇总销售",
  blueprintZh: "汇总蓝图",
  steps: [{ order: 1, labelZh: "汇总表格", risk: "low", tier: "verified", brickRef: { id: "office.summary" } }],
  missingCards: [],
  estimatedCost: { value: null, unit: "元", basis: "未计价" },
  humanApprovalPoints: [],
  provenance: { sourceMode: "live", planner: "a-planner" },
  isPreviewOnly: true,
};
const EXECUTABLE: PlanPreviewReply = {
  ...PLAN,
  executablePlan: { capability: { name: "office.summary", version: "1.2.0" }, runtime: "worker", digest: DIGEST },
};
const PREPARED = {
  prepared_id: "prep-7f3a9c2e11d04b",
  target: { name: "office.summary", version: "1.2.0", digest: DIGEST },
  acceptance_spec: { files: [{ must_contain: ["合计"], min_bytes: 32 }] },
  task_label: "年度报告",
};
const SUBMITTED = { run_key: "agentloop:goal-1", status: "queued", deduplicated: false };

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(err: unknown): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

interface Setup {
  overrides?: MockOverrides;
  props?: Partial<CommandTabProps>;
}

function setup({ overrides = {}, props = {} }: Setup = {}) {
  const audit = new AuditStore();
  const bridge: MockBridge = createMockBridge(PREVIEW_DEMO, {
    capability_plan_preview: () => EXECUTABLE,
    task_prepare: () => PREPARED,
    task_submit: () => SUBMITTED,
    ...overrides,
  });
  const all: CommandTabProps = { bridge, audit, dataMode: "live", tenant: "acme", runtime: "deskhost", ...props };
  const view = render(<CommandTab {...all} />);
  const rerender = (more: Partial<CommandTabProps>) => view.rerender(<CommandTab {...all} {...more} />);
  return { bridge, audit, rerender };
}

const byId = (id: string) => screen.getByTestId(id);
const queryId = (id: string) => screen.queryByTestId(id);
const argsOf = (bridge: MockBridge, method: string) => bridge.calls.filter((c) => c.method === method).map((c) => c.args[0] as Record<string, unknown>);
const summaries = (audit: AuditStore) => audit.all().map((e) => e.summary as string);
const typeGoal = (text: string) => fireEvent.change(byId("orvd-goal"), { target: { value: text } });
const settle = () => act(async () => undefined);

async function preview(goal = GOAL) {
  typeGoal(goal);
  fireEvent.click(byId("orvd-preview-btn"));
  await waitFor(() => expect(queryId("orvd-preview-busy")).toBeNull());
}

async function prepare() {
  fireEvent.click(byId("orvd-prepare-btn"));
  await waitFor(() => expect(queryId("orvd-prepare-btn")?.textContent ?? "").not.toBe("准备中…"));
}

async function previewAndPrepare() {
  await preview();
  await prepare();
  expect(byId("orvd-prepared-info")).toBeTruthy();
}

describe("the road in a real mode", () => {
  it("previews, prepares and submits the frozen contract, then shows the run card", async () => {
    const { bridge, audit } = setup();
    await previewAndPrepare();
    expect(byId("orvd-cap-note").textContent).toBe(
      `可执行计划唯一命中：office.summary@1.2.0（WPS worker 通道） digest ${DIGEST.slice(0, 12)}…——经服务端受信准备冻结后确认提交；授权与通道可用性在准备/执行时复核`,
    );
    expect(byId("orvd-prepared-info").textContent).toContain("✅ 所选合同与冻结一致");
    expect(byId("orvd-prepared-info").textContent).toContain("验收判据（服务端生成，不可削弱）：须含[合计] ≥32B");
    expect(argsOf(bridge, "task_prepare")).toEqual([
      { baseUrl: CLOUD_API_BASE, tenantId: "default", capability: { name: "office.summary", version: "1.2.0", digest: DIGEST }, inputs: {} },
    ]);

    fireEvent.click(byId("orvd-submit-btn"));
    await waitFor(() => byId("orvd-task-card"));
    const [submitted] = argsOf(bridge, "task_submit");
    expect(submitted).toEqual({
      baseUrl: CLOUD_API_BASE,
      tenantId: "default",
      goalText: GOAL,
      idemKey: expect.stringMatching(/^d15-[0-9a-z]+-[0-9a-f]{32}$/),
      preparedId: "prep-7f3a9c2e11d04b",
      background: true,
    });
    const card = byId("orvd-task-card");
    expect(card.textContent).toContain("run agentloop:goal-1");
    expect(card.textContent).toContain("状态：queued（神经星环图同 run 节点由 SSE 实时更新）");
    expect(summaries(audit)).toContain(`任务已提交 run agentloop:goal-1（租户 default·幂等 ${submitted.idemKey}）`);
  });

  it("voids the preview, the key and the preparation when a key field changes", async () => {
    const { bridge } = setup();
    await previewAndPrepare();
    const firstKey = byId("orvd-submit-btn").nextElementSibling?.textContent;
    typeGoal(`${GOAL}!`);
    expect(byId("orvd-submit-btn").textContent).toBe("预览已过期（重新预览）");
    expect(byId("orvd-stale-draft").textContent).toContain("旧预览与幂等键已作废");
    expect(queryId("orvd-prepared-info")).toBeNull();
    expect(byId("orvd-prepare-btn")).toHaveProperty("disabled", true);

    // the stale button previews again; the new revision needs its own preparation and key
    fireEvent.click(byId("orvd-submit-btn"));
    await waitFor(() => expect(byId("orvd-submit-btn").textContent).toBe("请先完成受信准备（普通流程必经）"));
    expect(argsOf(bridge, "capability_plan_preview")).toHaveLength(2);
    expect(byId("orvd-submit-btn").nextElementSibling?.textContent).not.toBe(firstKey);
    expect(argsOf(bridge, "task_submit")).toEqual([]);
  });

  it("voids them too when the inputs or the grant references change", async () => {
    setup();
    await previewAndPrepare();
    fireEvent.change(byId("orvd-grant-ref"), { target: { value: "grant-1" } });
    expect(byId("orvd-submit-btn").textContent).toBe("预览已过期（重新预览）");
  });

  it("clears the card and the frozen revision when the tenant changes", async () => {
    const { rerender } = setup();
    await previewAndPrepare();
    fireEvent.click(byId("orvd-submit-btn"));
    await waitFor(() => byId("orvd-task-card"));
    rerender({ tenant: "other" });
    expect(queryId("orvd-task-card")).toBeNull();
    expect(queryId("orvd-prepare-zone")).toBeNull();
  });

  it("drops a demo plan when the mode turns real", async () => {
    const { rerender } = setup({ props: { dataMode: "mock" } });
    await preview();
    expect(byId("orvd-plan").textContent).toContain("本地演示");
    rerender({ dataMode: "live" });
    expect(queryId("orvd-plan")).toBeNull();
    expect(queryId("orvd-submit-btn")).toBeNull();
  });

  it("shows a failed preview and offers nothing to submit, without demo data", async () => {
    const { audit } = setup({ overrides: { capability_plan_preview: () => Promise.reject("OFFLINE: HTTP 503") } });
    await preview();
    expect(byId("failure-say").textContent).toBe("服务端出错了（HTTP 503）：稍后重试，持续出现请联系服务方。");
    expect(byId("failure-detail").textContent).toBe("真实计划预览失败（不回退演示数据）：OFFLINE: HTTP 503");
    expect(queryId("orvd-plan")).toBeNull();
    expect(queryId("orvd-submit-btn")).toBeNull();
    expect(summaries(audit)).toContain("真实 plan-preview 失败: OFFLINE: HTTP 503");
  });

  it("names the plan preview's own key when it is missing, not the device key of 桌面能力", async () => {
    setup({ overrides: { capability_plan_preview: () => Promise.reject("PERMISSION_DENIED: 未配置 capabilities_read（目录/计划预览） 身份") } });
    await preview();
    expect(byId("failure-say").textContent).toBe(
      "计划预览要用只读目录身份 capabilities_read，本机还没有这把 Key（「桌面能力」页「服务连接」保存的设备 Key 是 cmdcenter 身份，替代不了它）：请向管理台申请带 capabilities:read 范围的 Key，由企业启动器注入，或放进本机设置目录的 capabilities_read.key。",
    );
  });

  it("binds no capability for an unknown channel", async () => {
    setup({ overrides: { capability_plan_preview: () => ({ ...EXECUTABLE, executablePlan: { capability: { name: "a", version: "1" }, runtime: "gpu" } }) } });
    await preview();
    expect(byId("orvd-cap-note").textContent).toBe("可执行计划 runtime 未知或畸形（gpu）——已阻止执行；请显式选择能力或稍后重试");
    expect(queryId("orvd-prepare-zone")).toBeNull();
  });

  it("makes an explicit capability choice a new revision with its own key", async () => {
    const { bridge, audit } = setup({
      overrides: {
        capability_plan_preview: () => ({ ...PLAN, steps: [...PLAN.steps!, ...PLAN.steps!] }),
        task_prepare: () => ({ prepared_id: "prep-2", target: { name: "office.summary", version: "1.0.0" } }),
      },
    });
    await preview();
    expect(byId("orvd-cap-note").textContent).toContain("计划含 2 步且无可执行单能力");
    expect(queryId("orvd-prepare-zone")).toBeNull();
    const select = byId("orvd-capability-options") as HTMLSelectElement;
    const option = [...select.options].find((o) => o.textContent === "office.summary@1.0.0");
    fireEvent.change(select, { target: { value: option!.value } });
    await waitFor(() => byId("orvd-preview-replaced"));
    expect(byId("orvd-cap-note").textContent).toMatch(/^已显式选择已登记能力 office\.summary@1\.0\.0（新修订 g\d+）/);
    expect(byId("orvd-submit-btn").nextElementSibling?.textContent).toMatch(/·幂等 d26-/);
    expect(queryId("orvd-capability-select")).toBeNull();
    await prepare();
    expect(argsOf(bridge, "task_prepare")[0].capability).toEqual({ name: "office.summary", version: "1.0.0" });
    expect(byId("orvd-prepared-info").textContent).toContain("⚠ 未完成（任一侧未提供 digest——不伪造比对成功）");
    expect(summaries(audit).some((s) => s.startsWith("显式选择已登记能力 office.summary@1.0.0（新修订 g"))).toBe(true);
  });
});

describe("a preparation that is not the chosen contract", () => {
  it.each<[string, unknown, string]>([
    [
      "another version of the same capability",
      { ...PREPARED, target: { ...PREPARED.target, version: "1.3.0" } },
      "同名能力版本已换（所选 office.summary@1.2.0 → 服务端冻结 @1.3.0）——已阻止直接执行。请查看新合同并重新确认",
    ],
    [
      "another capability",
      { ...PREPARED, target: { name: "mail.send", version: "1.2.0" } },
      "服务端冻结 target（mail.send@1.2.0）与所选能力（office.summary@1.2.0）名称不一致——已阻止。请重新选择能力并确认新合同",
    ],
    [
      "another digest",
      { ...PREPARED, target: { ...PREPARED.target, digest: "f".repeat(64) } },
      `能力摘要不一致（所选 ${DIGEST.slice(0, 16)}… → 服务端 ${"f".repeat(16)}…）——已阻止直接执行。请查看新合同并重新确认`,
    ],
    ["no target", { prepared_id: "p" }, "准备响应缺 target（合同字段缺失——拒猜版本）"],
  ])("is refused: %s", async (_what, reply, error) => {
    const { bridge } = setup({ overrides: { task_prepare: () => reply } });
    await preview();
    await prepare();
    expect(byId("orvd-prepare-error").textContent).toBe(error);
    expect(queryId("orvd-prepared-info")).toBeNull();
    expect(byId("orvd-submit-btn")).toHaveProperty("disabled", true);
    fireEvent.click(byId("orvd-submit-btn"));
    await settle();
    expect(argsOf(bridge, "task_submit")).toEqual([]);
  });
});

describe("late replies", () => {
  it("drops a preview reply that arrives after the goal changed", async () => {
    const late = deferred<PlanPreviewReply>();
    setup({ overrides: { capability_plan_preview: () => late.promise } });
    typeGoal(GOAL);
    fireEvent.click(byId("orvd-preview-btn"));
    await waitFor(() => byId("orvd-preview-busy"));
    typeGoal("另一个目标");
    await act(async () => late.resolve(EXECUTABLE));
    expect(queryId("orvd-preview-busy")).toBeNull();
    expect(queryId("orvd-plan")).toBeNull();
    expect(queryId("orvd-cap-note")).toBeNull();
  });

  it("drops a preparation reply that arrives after the goal changed", async () => {
    const late = deferred<unknown>();
    const { audit } = setup({ overrides: { task_prepare: () => late.promise } });
    await preview();
    fireEvent.click(byId("orvd-prepare-btn"));
    typeGoal(`${GOAL}!`);
    await act(async () => late.resolve(PREPARED));
    expect(queryId("orvd-prepared-info")).toBeNull();
    expect(queryId("orvd-prepare-error")).toBeNull();
    expect(byId("orvd-submit-btn").textContent).toBe("预览已过期（重新预览）");
    expect(summaries(audit).some((s) => s.startsWith("受信准备"))).toBe(false);
  });

  it.each<[string, (d: Deferred<unknown>) => void]>([
    ["a run", (d) => d.resolve(SUBMITTED)],
    ["a failure", (d) => d.reject("OFFLINE: HTTP 504")],
  ])("writes no card for a submission answered by %s after the revision moved on", async (_what, answer) => {
    const late = deferred<unknown>();
    const { audit } = setup({ overrides: { task_submit: () => late.promise } });
    await previewAndPrepare();
    fireEvent.click(byId("orvd-submit-btn"));
    await waitFor(() => expect(byId("orvd-submit-btn").textContent).toBe("提交中…"));
    const generation = /冻结修订 g(\d+)/.exec(byId("orvd-submit-btn").nextElementSibling?.textContent ?? "")?.[1];
    typeGoal(`${GOAL}!`);
    await act(async () => answer(late));
    expect(queryId("orvd-task-card")).toBeNull();
    expect(queryId("orvd-submit-error")).toBeNull();
    expect(summaries(audit)).toContain(`提交响应迟到（修订 g${generation} 已失效），不写任务卡`);
  });

  it("ignores an evidence lookup answered after the reference changed", async () => {
    const late = deferred<unknown>();
    const { rerender } = setup({ overrides: { run_detail: (a) => ((a as { runKey: string }).runKey === "run-old" ? late.promise : { status: "done" }) } });
    rerender({ evidenceSeed: { runKey: "run-old" } });
    await waitFor(() => expect(byId("orvd-evidence-locate").textContent).toContain("正在找回 run run-old"));
    rerender({ evidenceSeed: { runKey: "run-new", evidenceId: "ev-2" } });
    await waitFor(() => expect(byId("orvd-evidence-locate").textContent).toBe("⌖ 已定位 run run-new（证据 ev-2）"));
    await act(async () => late.resolve({ status: "stale" }));
    expect(byId("orvd-task-card").textContent).toContain("run run-new");
    expect(byId("orvd-evidence-locate").textContent).toBe("⌖ 已定位 run run-new（证据 ev-2）");
  });
});

describe("a retried submission", () => {
  it("sends the same idempotency key and gets the run the first attempt made", async () => {
    let attempts = 0;
    const { bridge, audit } = setup({
      overrides: {
        task_submit: () => (++attempts === 1 ? Promise.reject("OFFLINE: HTTP 502") : { ...SUBMITTED, deduplicated: true }),
      },
    });
    await previewAndPrepare();
    fireEvent.click(byId("orvd-submit-btn"));
    await waitFor(() => expect(byId("orvd-submit-error").textContent).toBe("OFFLINE: HTTP 502"));
    fireEvent.click(byId("orvd-submit-btn"));
    await waitFor(() => byId("orvd-task-card"));
    const [first, second] = argsOf(bridge, "task_submit");
    expect(second).toEqual(first);
    expect(summaries(audit)).toContain(`task_submit 失败（冻结键 ${first.idemKey} 保留，重试回原 run）: OFFLINE: HTTP 502`);
    expect(summaries(audit)).toContain(`任务已提交 run agentloop:goal-1（租户 default·幂等 ${first.idemKey}·命中原 run）`);
  });

  it("sends one request for a double click", async () => {
    const late = deferred<unknown>();
    const { bridge } = setup({ overrides: { task_submit: () => late.promise } });
    await previewAndPrepare();
    fireEvent.click(byId("orvd-submit-btn"));
    fireEvent.click(byId("orvd-submit-btn"));
    await act(async () => late.resolve(SUBMITTED));
    expect(argsOf(bridge, "task_submit")).toHaveLength(1);
  });
});

describe("the run card", () => {
  async function submitted(overrides: MockOverrides) {
    const made = setup({ overrides });
    await previewAndPrepare();
    fireEvent.click(byId("orvd-submit-btn"));
    await waitFor(() => byId("orvd-task-card"));
    return made;
  }

  it("cancels with the version of the run's target in the latest snapshot", async () => {
    const { bridge, audit } = await submitted({
      neural_get_snapshot: () => ({ controls: { targets: [{ id: "task:agentloop:goal-1", version: 7 }] } }),
      task_cancel: () => ({ status: "accepted", reason: "user_requested" }),
    });
    fireEvent.click(byId("orvd-cancel-btn"));
    await waitFor(() => expect(byId("orvd-task-card").textContent).toContain("状态：cancel_requested→accepted user_requested"));
    expect(argsOf(bridge, "task_cancel")).toEqual([{ baseUrl: CLOUD_API_BASE, tenantId: "default", runKey: "agentloop:goal-1", expectedVersion: "7" }]);
    expect(summaries(audit)).toContain("任务取消请求 agentloop:goal-1 → accepted（在途副作用如实保留）");
  });

  it("sends no cancel when the snapshot holds no version of the run", async () => {
    const { bridge } = await submitted({ neural_get_snapshot: () => ({ controls: { targets: [{ id: "task:other", version: "1" }] } }) });
    fireEvent.click(byId("orvd-cancel-btn"));
    await waitFor(() => byId("orvd-submit-error"));
    expect(byId("orvd-submit-error").textContent).toBe("快照 controls 中无 agentloop:goal-1 的版本（任务可能已终态/撤权出流）");
    expect(argsOf(bridge, "task_cancel")).toEqual([]);
  });

  it("shows a stale version refused by the service", async () => {
    await submitted({
      neural_get_snapshot: () => ({ controls: { targets: [{ id: "task:agentloop:goal-1", version: "3" }] } }),
      task_cancel: () => Promise.reject("OFFLINE: HTTP 409"),
    });
    fireEvent.click(byId("orvd-cancel-btn"));
    await waitFor(() => expect(byId("orvd-submit-error").textContent).toBe("OFFLINE: HTTP 409"));
    expect(byId("orvd-task-card").textContent).toContain("状态：queued");
  });

  it("refreshes status and artifacts, and starts over with a new task", async () => {
    await submitted({
      run_detail: () => ({ status: "succeeded", verdict: { verdict: "verified" } }),
      run_artifacts: () => ({ artifacts: [{ artifact_id: "a1", name: "report.md", integrity: "intact", recorded_sha256: DIGEST, size_bytes: 12 }] }),
    });
    fireEvent.click(byId("orvd-refresh-btn"));
    await waitFor(() => expect(byId("orvd-task-card").textContent).toContain("状态：succeeded·GoalVerifier:verified"));
    expect(within(byId("orvd-artifacts")).getByText(/report\.md/)).toBeTruthy();
    expect((byId("orvd-recall-input") as HTMLInputElement).value).toBe("agentloop:goal-1");
    fireEvent.click(byId("orvd-new-task-btn"));
    expect(queryId("orvd-task-card")).toBeNull();
    expect(queryId("orvd-plan")).toBeNull();
    expect(byId("orvd-artifacts-empty")).toBeTruthy();
  });
});

describe("recall", () => {
  it("needs the context of a preview first", async () => {
    setup();
    fireEvent.change(byId("orvd-recall-input"), { target: { value: "agentloop:goal-9" } });
    fireEvent.click(byId("orvd-recall-btn"));
    expect(byId("orvd-submit-error").textContent).toBe("找回 run 需先在当前租户生成一次预览（建立上下文）");
  });

  it.each(["a/b", "run?tenant_id=other", "run#x", "..", "."])("refuses the typed key %j before any call", async (key) => {
    const { bridge } = setup();
    await preview();
    fireEvent.change(byId("orvd-recall-input"), { target: { value: key } });
    fireEvent.click(byId("orvd-recall-btn"));
    expect(byId("orvd-submit-error").textContent).toBe("run_key 非法（含 / ? # 或仅由点组成）——未发出请求");
    await settle();
    expect(argsOf(bridge, "run_detail")).toEqual([]);
    expect(argsOf(bridge, "run_artifacts")).toEqual([]);
  });

  it("makes a card for a run recalled in the preview's context", async () => {
    const { bridge } = setup({ overrides: { run_detail: () => ({ status: "running", verdict: null }) } });
    await preview();
    fireEvent.change(byId("orvd-recall-input"), { target: { value: "  agentloop:goal-9 " } });
    fireEvent.click(byId("orvd-recall-btn"));
    await waitFor(() => byId("orvd-task-card"));
    expect(byId("orvd-task-card").textContent).toContain("幂等 (找回)…");
    expect(argsOf(bridge, "run_detail")).toEqual([{ baseUrl: CLOUD_API_BASE, tenantId: "default", runKey: "agentloop:goal-9" }]);
    expect(byId("orvd-artifacts-none")).toBeTruthy();
  });
});

describe("evidence hand-over", () => {
  it("only names a reference without a run", async () => {
    const { bridge } = setup({ props: { evidenceSeed: { evidenceId: "sha256:ev-1", stepId: "s2" } } });
    await waitFor(() => byId("orvd-evidence-locate"));
    expect(byId("orvd-evidence-locate").textContent).toBe("⌖ 证据定位：证据 sha256:ev-1 · 步骤 s2（无关联 run——请经任务详情按证据 ID 查询）");
    await settle();
    expect(argsOf(bridge, "run_detail")).toEqual([]);
  });

  it("finds the run of a reference and says when it cannot", async () => {
    const seed: EvidenceSeed = { runKey: "run-x", eventId: "evt-1" };
    const { rerender } = setup({ overrides: { run_detail: () => Promise.reject("ARGS_INVALID: run 不存在或跨租户（404）") }, props: { evidenceSeed: seed } });
    await waitFor(() => expect(byId("orvd-evidence-locate").textContent).toContain("证据定位失败"));
    expect(byId("orvd-evidence-locate").textContent).toBe("⌖ 证据定位失败：run run-x ARGS_INVALID: run 不存在或跨租户（404）（可能已撤权/跨租户/不存在）");
    expect(queryId("orvd-task-card")).toBeNull();
    rerender({ evidenceSeed: { ...seed } });
    await waitFor(() => expect(byId("orvd-evidence-locate").textContent).toContain("证据定位失败"));
  });
});

describe("demo modes and the goal field", () => {
  it.each(["mock", "replay"])("%s: a local plan and no submission", async (dataMode) => {
    const { bridge, audit } = setup({ props: { dataMode } });
    await preview("生成会员注册报告");
    expect(byId("orvd-plan").textContent).toContain("来源：本地演示（fixture-rules）");
    expect(summaries(audit)[0]).toBe("命令意图生成（本地演示规划·仅预览不执行）: 生成会员注册报告");
    expect(byId("orvd-submit-disabled").textContent).toContain(dataMode === "mock" ? "当前为Mock 演示模式" : "当前为回放模式");
    expect(queryId("orvd-submit-btn")).toBeNull();
    expect(queryId("orvd-recall-input")).toBeNull();
    expect(argsOf(bridge, "capability_plan_preview")).toEqual([]);
  });

  it("takes a goal seed and the samples, which prepare and submit nothing", async () => {
    const { bridge, audit } = setup({ props: { goalSeed: "从神经星环交来的目标" } });
    expect((byId("orvd-goal") as HTMLInputElement).value).toBe("从神经星环交来的目标");
    fireEvent.click(byId("orvd-sample-j2"));
    expect((byId("orvd-goal") as HTMLInputElement).value).toBe("汇总 B 线 12 个月双倍销售数据并生成年度报告");
    expect(byId("orvd-sample-note").textContent).toContain("前端显示合计 156 仅供参考");
    expect(summaries(audit)).toEqual(["载入合成试用样例 J2（12 行，仅填充输入，零准备零提交）"]);
    await preview((byId("orvd-goal") as HTMLInputElement).value);
    fireEvent.click(byId("orvd-submit-advanced").querySelector("summary")!);
    const rows = JSON.parse((byId("orvd-inputs") as HTMLTextAreaElement).value).rows;
    expect(rows.map((r: { value: number }) => r.value)).toEqual([2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24]);
    expect(rows[0].name).toBe("1月B");
    await prepare();
    expect(argsOf(bridge, "task_prepare")[0].inputs).toEqual({ rows });
  });
});

describe("the desktop event views", () => {
  it("show the fixture's verdict and no pending approval, or the load failure", async () => {
    setup();
    await waitFor(() => byId("orvd-verdicts"));
    expect(byId("orvd-verdicts").textContent).toBe("计划 C-R1-S1：已完成（完成环点亮）");
    expect(screen.getByText("当前无待审批项")).toBeTruthy();
    cleanup();
    setup({ overrides: { desktop_events_stream: () => Promise.reject("ARGS_INVALID: D1 仅支持 fixture 源") } });
    await waitFor(() => byId("orvd-events-error"));
    expect(byId("orvd-events-error").textContent).toBe("事件源加载失败：ARGS_INVALID: D1 仅支持 fixture 源");
    expect(screen.getByText("暂无验证结论")).toBeTruthy();
  });
});
