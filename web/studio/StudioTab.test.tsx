// @vitest-environment jsdom
// The capability studio over the browser-preview mock bridge: the demo
// catalog and rule planner in the demo modes, the server's catalog and planner
// in the real modes, and what a failed server leaves on screen.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AuditStore } from "../audit/auditStore";
import { CLOUD_API_BASE } from "../bridge/cloudPreview";
import { createMockBridge, type MockBridge, type MockOverrides } from "../bridge/mockBridge";
import { PREVIEW_DEMO } from "../shell/previewDemo";
import { StudioTab } from "./StudioTab";

afterEach(cleanup);
// a whole tab rendered in jsdom: on a loaded machine the first render alone can pass the default 5 s
vi.setConfig({ testTimeout: 20_000 });

const MEMBER_GOAL = "创建一个有会员注册、登录、会员中心的项目";

const SERVER_BRICK = {
  id: "office.summary",
  kind: "tool",
  name: "办公汇总",
  version: "1.2.0",
  summary: "表格汇总",
  io: { inputs: ["表格"], outputs: ["报告"] },
  depends: [],
  permissions: ["读表格"],
  risk: "low",
  cost: { value: 0.5, unit: "元/次", basis: "服务端计价" },
  health: "healthy",
  evidence: "verified",
  lastVerifiedAt: "2026-10-26T06:00:00Z",
};
const SERVER_PLAN = {
  goalText: "月报",
  understoodGoalZh: "理解目标：月报（服务端）",
  blueprintZh: "报告类蓝图",
  steps: [{ order: 1, labelZh: "使用 办公汇总（tool）", brickRef: { kind: "tool", id: "office.summary" }, tier: "verified", risk: "low" }],
  tiers: { verified: [{ kind: "tool", id: "office.summary" }], needs_check: [], missing: [], to_create: [] },
  missingCards: [],
  estimatedCost: { value: 0.5, unit: "元", basis: "服务端计价" },
  risks: [],
  humanApprovalPoints: [],
  isPreviewOnly: true,
  provenance: { sourceMode: "live", planner: "cmdcenter-planner", note: "服务端只读预览" },
};

function setup(dataMode: string, overrides: MockOverrides = {}) {
  const audit = new AuditStore();
  const bridge: MockBridge = createMockBridge(PREVIEW_DEMO, overrides);
  const view = render(<StudioTab bridge={bridge} audit={audit} dataMode={dataMode} runtime="deskhost" />);
  const rerender = (mode: string) => view.rerender(<StudioTab bridge={bridge} audit={audit} dataMode={mode} runtime="deskhost" />);
  return { bridge, audit, rerender, container: view.container };
}

const byId = (id: string) => screen.getByTestId(id);
const queryId = (id: string) => screen.queryByTestId(id);
const methods = (bridge: MockBridge) => bridge.calls.map((c) => c.method);
const argsOf = (bridge: MockBridge, method: string) => bridge.calls.filter((c) => c.method === method).map((c) => c.args[0]);
const summaries = (audit: AuditStore) => audit.all().map((e) => e.summary);
const rows = () => within(byId("brick-list")).queryAllByRole("button");
const node = (id: string) => document.querySelector(`.cs-node[data-id="${id}"]`) as SVGGElement;

async function plan(goal: string) {
  fireEvent.change(byId("cs-goal-input"), { target: { value: goal } });
  fireEvent.click(byId("cs-plan-btn"));
  await waitFor(() => expect(byId("cs-plan-btn").textContent).toBe("生成方案预览"));
}

describe("the demo modes", () => {
  it.each(["mock", "replay"])("%s: the demo catalog, its statistics and marked loops, with no server call", (mode) => {
    const { bridge } = setup(mode);
    expect(byId("catalog-mode").textContent).toBe("演示目录（合成数据）");
    expect(byId("catalog-mode").className).toBe("cs-badge cs-badge-demo");
    expect(byId("capability-studio").className).toBe("cap-studio cs-root mode-mock");
    expect(byId("catalog-stats").textContent).toBe("20 项积木 · 已验证 70%缺失 1循环依赖 1未验证 1");
    expect(rows()).toHaveLength(20);
    for (const id of ["plug-loop-a", "plug-loop-b", "skill-loop"]) {
      expect(node(id).querySelector(".cs-node-flag")?.textContent).toBe("⟳");
      expect(node(id).querySelector("rect")?.getAttribute("class")).toBe("cs-node-box is-cycle");
    }
    expect(document.querySelectorAll("path.cs-edge-cycle")).toHaveLength(3);
    expect(document.querySelectorAll("path.cs-edge-unverified")).toHaveLength(1);
    // the one broken edge has no box to point at
    expect(document.querySelectorAll("path.cs-edge-broken")).toHaveLength(0);
    expect(node("comp-member").querySelector(".cs-node-flag")?.textContent).toBe("✕");
    expect(node("plug-fetch").querySelector(".cs-node-flag")?.textContent).toBe("?");
    // a name that fits its box shows whole, and every name is there in full on hover
    expect(node("model-local").querySelector(".cs-node-name")?.textContent).toBe("本地 qwen2.5:7b");
    expect(node("model-local").querySelector("title")?.textContent).toBe("本地 qwen2.5:7b");
    expect(
      within(byId("graph-issues"))
        .getAllByRole("listitem")
        .map((li) => li.className),
    ).toEqual(["cs-issue cs-issue-missing", "cs-issue cs-issue-unverified", "cs-issue cs-issue-circular"]);
    expect(byId("dependency-graph").querySelector("svg")?.getAttribute("width")).toBe("2420");
    expect(queryId("bp-section")).toBeNull();
    expect(methods(bridge)).toEqual([]);
  });

  it("keeps only the flagged bricks and the edges that carry a problem when asked for issues only", () => {
    setup("mock");
    fireEvent.click(byId("issues-only-toggle"));
    const shown = [...document.querySelectorAll(".cs-node")].map((n) => n.getAttribute("data-id"));
    expect(shown.sort()).toEqual(["comp-collector", "comp-member", "plug-fetch", "plug-loop-a", "plug-loop-b", "skill-loop"]);
    expect([...document.querySelectorAll(".cs-graph path[class]")].map((p) => p.getAttribute("class")).sort()).toEqual([
      "cs-arrow",
      "cs-edge-cycle",
      "cs-edge-cycle",
      "cs-edge-cycle",
      "cs-edge-unverified",
    ]);
    fireEvent.click(byId("issues-only-toggle"));
    expect(document.querySelectorAll(".cs-node")).toHaveLength(20);
  });

  it.each<[string, () => void, string[]]>([
    ["a search in the name", () => fireEvent.change(byId("cs-search"), { target: { value: "环样例" } }), ["环样例 A", "环样例 B", "环样例 C（技能）"]],
    ["a search in the id", () => fireEvent.change(byId("cs-search"), { target: { value: "model-" } }), ["DeepSeek 真实模型", "本地 qwen2.5:7b"]],
    ["a search in the summary", () => fireEvent.change(byId("cs-search"), { target: { value: "五步评审" } }), ["代码评审五步法"]],
    ["a search in another letter case", () => fireEvent.change(byId("cs-search"), { target: { value: "DEEPSEEK" } }), []],
    ["the kind filter", () => fireEvent.change(screen.getByLabelText("类型筛选"), { target: { value: "verifier" } }), ["GoalVerifier 独立验收"]],
    ["the high-risk switch", () => fireEvent.click(byId("cs-risk-filter")), ["支付回调插件"]],
  ])("lists by %s", (_what, act, names) => {
    setup("mock");
    act();
    expect(rows().map((r) => r.querySelector(".cs-row-name")?.textContent)).toEqual(names);
    if (names.length === 0) expect(byId("brick-list").textContent).toBe("无匹配积木");
  });

  it("shows a brick chosen in the list or in the graph", () => {
    setup("mock");
    const identity = rows()[0];
    expect(identity.title).toBe("身份与会话组件｜组件 1.2.0｜已验证");
    expect(identity.className).toBe("cs-brick-row risk-medium ev-verified");
    fireEvent.click(identity);
    expect(identity.className).toBe("cs-brick-row sel risk-medium ev-verified");
    const card = byId("brick-card");
    expect(card.textContent).toContain("注册/登录/会话管理组合件（演示目录）");
    expect(card.textContent).toContain("依赖插件:plug-pay(^0.2)、工具:tool-cli");
    expect(card.textContent).toContain("成本0.1 元/次（合成演示）");
    expect(card.textContent).toContain("证据等级已验证（有证据链）");
    expect(card.textContent).toMatch(/证据链GoalVerifier 独立验收通过（合成） · 2026\/10\/24 \d{2}:00:00/);
    expect(node("comp-identity").getAttribute("class")).toBe("cs-node sel");

    fireEvent.keyDown(node("plug-pay"), { key: "Enter" });
    const pay = byId("brick-card");
    expect(pay.className).toBe("cs-brick-card risk-high");
    expect(pay.textContent).toContain("成本未知（渠道费率未知）");
    expect(pay.querySelector(".cs-unknown")?.textContent).toBe("未知");
    expect(pay.textContent).toContain("最近验证从未验证");
    expect(pay.textContent).toContain("权限资金写操作、密钥保管");
  });

  it("plans the membership example with the rule planner and records the intent", async () => {
    const { bridge, audit } = setup("mock");
    expect(byId("cs-plan-btn")).toHaveProperty("disabled", true);
    await plan(MEMBER_GOAL);
    const view = byId("assembly-plan");
    expect(view.textContent).toContain("装配方案预览 · 只读 演示规划");
    expect(byId("plan-tiers").textContent).toBe("已有且经验证 2已有但待核实 1缺失能力 2需创建并测试 0");
    expect(
      within(byId("plan-steps"))
        .getAllByRole("listitem")
        .map((li) => li.className),
    ).toEqual([
      "cs-step tier-verified risk-medium",
      "cs-step tier-missing risk-medium",
      "cs-step tier-check risk-high",
      "cs-step tier-verified risk-medium",
      "cs-step tier-missing risk-medium",
      "cs-step tier-check risk-medium",
    ]);
    expect(view.textContent).toContain("预计成本：未知（存在未知成本项（缺失/未标价能力））");
    expect(view.textContent).toContain("人工确认点（UI 不可直接执行）⚑ 身份与会话组件");
    expect(view.textContent).toContain("仅生成方案预览与意图；不执行、不生成代码、不自动发布｜规划器：fixture-rules");
    const cards = byId("missing-cards");
    expect(cards.textContent).toContain("plug-member-center（建议新建） 插件");
    expect(cards.querySelector(".cs-pipeline")?.textContent).toBe("设计→实现→测试→独立验证→人工审批→入库/发布");
    expect(cards.querySelector(".cs-reuse-rule")?.getAttribute("role")).toBe("note");
    expect(audit.all()).toEqual([
      { at: expect.any(String), kind: "intent", summary: `编排预览生成（本地演示规划·仅 Intent）: ${MEMBER_GOAL}`, meta: { goalLen: 20, real: false } },
    ]);
    expect(methods(bridge)).toEqual([]);
  });

  it("plans on Enter, never for a blank goal", async () => {
    const { audit } = setup("mock");
    fireEvent.change(byId("cs-goal-input"), { target: { value: "   " } });
    fireEvent.keyDown(byId("cs-goal-input"), { key: "Enter" });
    expect(queryId("assembly-plan")).toBeNull();
    fireEvent.change(byId("cs-goal-input"), { target: { value: "每周抓取竞品价格" } });
    fireEvent.keyDown(byId("cs-goal-input"), { key: "Enter" });
    expect(byId("plan-tiers").textContent).toBe("已有且经验证 2已有但待核实 1缺失能力 0需创建并测试 1");
    expect(audit.all()).toHaveLength(1);
  });
});

describe("the real modes", () => {
  const live = (reply: unknown, more: MockOverrides = {}) => ({ capability_catalog: () => reply, ...more });

  it("loads the server catalog with the configured base and plans through the server with its watermark", async () => {
    const { bridge, audit } = setup("live", live({ bricks: [SERVER_BRICK], sourceMode: "live", watermark: "wm-42" }, { capability_plan_preview: () => SERVER_PLAN }));
    expect(byId("studio-loading").textContent).toBe("正在加载真实能力目录…");
    await waitFor(() => byId("capability-studio"));
    expect(byId("catalog-mode").textContent).toBe("Live 目录");
    expect(byId("catalog-mode").className).toBe("cs-badge cs-badge-live");
    expect(byId("catalog-stats").textContent).toBe("1 项积木 · 已验证 100%");
    expect(argsOf(bridge, "capability_catalog")).toEqual([{ baseUrl: CLOUD_API_BASE }]);
    expect(summaries(audit)).toEqual(["capability_catalog 成功（bricks 1，sourceMode live，watermark wm-42）"]);
    expect(byId("bp-section")).toBeTruthy();

    fireEvent.click(rows()[0]);
    expect(byId("brick-card").textContent).not.toContain("（演示目录）");
    await plan("  月报  ");
    expect(argsOf(bridge, "capability_plan_preview")).toEqual([{ baseUrl: CLOUD_API_BASE, goalText: "月报", catalogWatermark: "wm-42" }]);
    expect(byId("assembly-plan").textContent).toContain("服务端规划");
    expect(byId("assembly-plan").textContent).toContain("服务端只读预览｜规划器：cmdcenter-planner");
    expect(audit.all()[1]).toEqual({ at: expect.any(String), kind: "intent", summary: "编排预览生成（真实规划·仅 Intent）: 月报", meta: { goalLen: 2, real: true } });
  });

  it("sends no watermark when the catalog had none, and shows a server plan's gaps as gaps", async () => {
    const { bridge } = setup(
      "controlled",
      live({ bricks: [{ id: "office.summary", version: "1.2.0", digest: "d" }] }, { capability_plan_preview: () => ({ steps: [{ labelZh: "汇总" }] }) }),
    );
    await waitFor(() => byId("capability-studio"));
    // a brick that names only itself is still listed, with its gaps
    fireEvent.click(rows()[0]);
    expect(byId("brick-card").textContent).toContain("证据等级待核实");
    await plan("月报");
    expect(argsOf(bridge, "capability_plan_preview")).toEqual([{ baseUrl: CLOUD_API_BASE, goalText: "月报" }]);
    expect(byId("plan-tiers").textContent).toBe("四档分布未回传");
    expect(byId("assembly-plan").textContent).toContain("预计成本：未知（未回传）");
  });

  it("clears the plan when the server planner fails, with no demo plan in its place", async () => {
    let fail = false;
    setup("live", live({ bricks: [SERVER_BRICK] }, { capability_plan_preview: () => (fail ? Promise.reject("OFFLINE: HTTP 502") : SERVER_PLAN) }));
    await waitFor(() => byId("capability-studio"));
    await plan("月报");
    expect(byId("assembly-plan")).toBeTruthy();
    fail = true;
    await plan("周报");
    expect(queryId("assembly-plan")).toBeNull();
    expect(byId("cs-plan-error").textContent).toBe("真实方案预览失败（不回退演示数据）：OFFLINE: HTTP 502");
  });

  const NO_READ_KEY =
    "PERMISSION_DENIED: 未配置 capabilities_read（目录/计划预览） 身份——到「桌面能力」页的「服务连接」粘贴设备 Key 即可（企业受管环境由启动器注入，无需手工配置）";
  it.each<[string, MockOverrides, string, string, string]>([
    ["a reply without bricks", live({ items: [] }), "目录响应结构未识别（拒猜）", "capability_catalog 响应结构未识别", ""],
    ["a reply that is a list", live([SERVER_BRICK]), "目录响应结构未识别（拒猜）", "capability_catalog 响应结构未识别", ""],
    [
      // the device key of 桌面能力 is the cmdcenter one: the studio names the other key and where it comes from
      "no capabilities_read key beside a saved device key",
      { capability_catalog: () => Promise.reject(NO_READ_KEY) },
      NO_READ_KEY,
      `capability_catalog 失败: ${NO_READ_KEY.slice(0, 120)}`,
      "能力目录要用只读目录身份 capabilities_read，本机还没有这把 Key（「桌面能力」页「服务连接」保存的设备 Key 是 cmdcenter 身份，替代不了它）：请向管理台申请带 capabilities:read 范围的 Key，由企业启动器注入，或放进本机设置目录的 capabilities_read.key。",
    ],
    [
      "a key whose grant lacks the scope",
      { capability_catalog: () => Promise.reject("PERMISSION_DENIED: HTTP 403（身份缺 scope 或被拒）") },
      "PERMISSION_DENIED: HTTP 403（身份缺 scope 或被拒）",
      "capability_catalog 失败: PERMISSION_DENIED: HTTP 403（身份缺 scope 或被拒）",
      "服务端拒绝了 capabilities_read 身份（这把 Key 在服务端的授权里缺 capabilities:read 范围，或已失效）：请服务方为该租户的授权加上这一范围，或换一把有效的 Key。",
    ],
    [
      "unreadable settings",
      { app_get_config: () => Promise.reject(new Error("RUNTIME: 状态不可用")) },
      "RUNTIME: 状态不可用",
      "capability_catalog 失败: RUNTIME: 状态不可用",
      "能力目录没能完成：稍后重试，持续出现请通过页脚「问题反馈」联系我们。",
    ],
  ])("shows only the empty state for %s", async (_what, overrides, error, audited, sentence) => {
    const { audit } = setup("live", overrides);
    await waitFor(() => byId("studio-error"));
    expect(byId("studio-error").textContent).toBe(
      `${sentence ? `${sentence}详情` : ""}真实能力目录不可用（不回退演示数据）：${error}联调身份需 scope=capabilities:read；服务未起或权限缺失时如实显示本空态。`,
    );
    expect(queryId("failure-say")?.textContent ?? "").toBe(sentence);
    expect(byId("studio-error").getAttribute("role")).toBe("alert");
    expect(queryId("capability-studio")).toBeNull();
    expect(queryId("bp-section")).toBeNull();
    expect(audit.all().map((e) => [e.kind, e.summary])).toEqual([["error", audited]]);
  });

  it("says so when the server's catalog is empty", async () => {
    setup("live", live({ bricks: [], liveNotice: "目录同步中" }));
    await waitFor(() => byId("capability-studio"));
    expect(byId("brick-list").textContent).toBe("目录为空（Live 空态）");
    expect(byId("catalog-stats").textContent).toBe("0 项积木 · 已验证 未知");
    expect(screen.getAllByRole("alert").map((a) => a.textContent)).toContain("目录同步中");
  });

  it("drops a catalog that arrives after the mode turned to demo", async () => {
    let answer: (v: unknown) => void = () => undefined;
    const { rerender, audit } = setup("live", { capability_catalog: () => new Promise((resolve) => (answer = resolve)) });
    await waitFor(() => expect(answer).not.toBeNull());
    rerender("mock");
    expect(byId("catalog-mode").textContent).toBe("演示目录（合成数据）");
    await act(async () => answer({ bricks: [SERVER_BRICK], sourceMode: "live" }));
    expect(byId("catalog-mode").textContent).toBe("演示目录（合成数据）");
    expect(rows()).toHaveLength(20);
    expect(audit.all()).toEqual([]);
  });

  it("in the browser preview's default mode reads the mock's catalog, labelled as demo data", async () => {
    setup("controlled");
    await waitFor(() => byId("capability-studio"));
    expect(byId("catalog-mode").textContent).toBe("演示目录（合成数据）");
    expect(rows()).toHaveLength(21);
  });
});
