// @vitest-environment jsdom
import { act, fireEvent } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AuditStore } from "../../audit/auditStore";
import { DESKHOST_GLOBAL } from "../../bridge/deskhost";
import type { RuntimeId } from "../../bridge/runtime";
import { node, signal, snapshot } from "../../lib/neural-graph/test-support/fixtures";
import { fakeNeuralShell, frame, type Answer } from "../test-support/fakeShell";
import { withTestRoot } from "../test-support/reactRoot";
import { NeuralTab, type NeuralTabProps } from "./NeuralTab";
import { statusChip, type MessageAt } from "./statusChip";
import type { TabFields } from "./tabStore";

const view = withTestRoot();
const $ = (testId: string) => view.container.querySelector(`[data-testid="${testId}"]`) as HTMLElement | null;
const buttons = (selector: string) => [...view.container.querySelectorAll<HTMLButtonElement>(selector)];

// the panels render at most at the frame scheduler's ambient rate: a settle spans one such step
async function settle(ms = 100) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const SNAP = snapshot({ nodes: [node("agent:a", "agent", { label: "执行者" })], controls: { allowed: ["submit_goal"], targets: [], disabledReason: null } });

function mount(over: Partial<NeuralTabProps> = {}, answers: Record<string, Answer> = {}) {
  const shell = fakeNeuralShell({
    neural_get_snapshot: () => structuredClone(SNAP),
    neural_connect_events: () => ({ wired: true, handleId: "sse-1" }),
    ...answers,
  });
  // the page listens through the shell's injected interface
  Object.defineProperty(globalThis, DESKHOST_GLOBAL, {
    configurable: true,
    value: { invoke: () => Promise.reject("unused"), listen: (_name: string, h: (e: { payload: unknown }) => void) => shell.listenFrames((p) => h({ payload: p })) },
  });
  const audit = new AuditStore();
  const props: NeuralTabProps = {
    bridge: shell.bridge,
    audit,
    dataMode: "live",
    onModeChange: vi.fn(),
    tenant: "acme",
    onTenantChange: vi.fn(),
    runtime: "deskhost",
    onGoCommandTab: vi.fn(),
    ...over,
  };
  const render = (next: Partial<NeuralTabProps> = {}) => view.render(<NeuralTab {...props} {...next} />);
  render();
  return { shell, audit, props, render };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(Date.parse("2026-03-01T08:00:00Z"));
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

afterEach(() => {
  delete (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL];
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("status chip", () => {
  const fields = (over: Partial<TabFields>): TabFields => ({ loadStatus: "ok", message: "", notice: "", subscription: "off", dataState: "none", selectedIds: [], ...over });
  it.each<[Partial<TabFields>, string, RuntimeId, string, string, string]>([
    [{ loadStatus: "empty" }, "controlled", "mock", "orvd-status-chip orvd-st-empty", "neural-status", "空态"],
    [
      { loadStatus: "offline", message: `OFFLINE: ${"x".repeat(80)}` },
      "live",
      "deskhost",
      "orvd-status-chip orvd-st-offline",
      "neural-status",
      `断线（不降级 Mock） OFFLINE: ${"x".repeat(51)}`,
    ],
    [
      { loadStatus: "permission", message: "PERMISSION_DENIED: HTTP 401" },
      "live",
      "deskhost",
      "orvd-status-chip orvd-st-permission",
      "neural-status",
      "权限不足 PERMISSION_DENIED: HTTP 401",
    ],
    [{ loadStatus: "reconnecting" }, "mock", "mock", "orvd-status-chip orvd-st-reconnecting", "neural-status", "重连中"],
    [{}, "mock", "mock", "orvd-status-chip orvd-st-mock", "neural-status-demo", "Mock 演示数据（非实时业务）"],
    [{}, "replay", "deskhost", "orvd-status-chip orvd-st-mock", "neural-status-demo", "回放数据（历史录制，非实时）"],
    [{}, "controlled", "mock", "orvd-status-chip orvd-st-ok", "neural-status-ok", "已连接（本地受控接口·租户 t）"],
    [{ subscription: "open", dataState: "live" }, "live", "deskhost", "orvd-status-chip orvd-st-ok", "neural-status-ok", "已连接（远程生产接口·租户 t）·实时数据可用"],
    [{ subscription: "open", dataState: "syncing" }, "live", "deskhost", "orvd-status-chip orvd-st-ok", "neural-status-ok", "已连接（远程生产接口·租户 t）·数据同步中"],
    [{ subscription: "open" }, "live", "deskhost", "orvd-status-chip orvd-st-ok", "neural-status-ok", "已连接（远程生产接口·租户 t）·传输已连"],
    [
      { subscription: "open", dataState: "live", notice: "事件过密" },
      "live",
      "deskhost",
      "orvd-status-chip orvd-st-ok",
      "neural-status-ok",
      "已连接（远程生产接口·租户 t）·事件过密",
    ],
    [{ subscription: "reconnecting" }, "live", "deskhost", "orvd-status-chip orvd-st-ok", "neural-status-ok", "已连接（远程生产接口·租户 t）·订阅重连中"],
    [{ subscription: "reconnecting", notice: "事件过密" }, "live", "deskhost", "orvd-status-chip orvd-st-ok", "neural-status-ok", "已连接（远程生产接口·租户 t）·订阅重连中"],
    [{ subscription: "connecting" }, "controlled", "deskhost", "orvd-status-chip orvd-st-ok", "neural-status-ok", "已连接（本地受控接口·租户 t）·订阅建立中"],
    [{}, "live", "deskhost", "orvd-status-chip orvd-st-ok", "neural-status-ok", "已连接（远程生产接口·租户 t）·未订阅"],
  ])("%j in %s on %s", (over, mode, runtime, className, testId, text) => {
    expect(statusChip(fields(over), mode, runtime, "t", "chip")).toEqual({ className, testId, text });
  });

  // the body that explains the failure says its text: the chip names the state alone
  it.each<[Partial<TabFields>, MessageAt, string]>([
    [{ loadStatus: "permission", message: "PERMISSION_DENIED: HTTP 401" }, "body", "权限不足"],
    [{ loadStatus: "offline", message: "OFFLINE: HTTP 404" }, "body", "断线（不降级 Mock）"],
    [{ loadStatus: "empty", message: "本地受控接口未接通（空态）" }, "chip", "空态 本地受控接口未接通（空态）"],
    [{ subscription: "open" }, "body", "已连接（远程生产接口·租户 t）·传输已连"],
  ])("%j said in the %s", (over, messageAt, text) => {
    expect(statusChip(fields(over), "live", "deskhost", "t", messageAt).text).toBe(text);
  });
});

describe("neural tab page", () => {
  it("shows live data with its chip, and a stream frame reaches the screen", async () => {
    const { shell } = mount();
    await settle();
    expect($("neural-status-ok")?.textContent).toBe("已连接（远程生产接口·租户 acme）·传输已连");
    expect($("neural-view-v2")?.getAttribute("data-mode-v2")).toBe("live");
    act(() => shell.emit(frame("sse-1", "act_started", signal({ event_id: "f1", tenant_id: "acme", summary: "生产动作", ts: new Date().toISOString() }))));
    await settle();
    expect($("neural-status-ok")?.textContent).toBe("已连接（远程生产接口·租户 acme）·实时数据可用");
    expect($("logs")?.textContent).toContain("生产动作");
  });

  it("the mode bar marks the current mode and asks for another; the motion button cycles", async () => {
    const { props } = mount({ dataMode: "mock", runtime: "mock" });
    await settle();
    expect(buttons(".orvd-modebar button").map((b) => [b.textContent, b.className, b.getAttribute("aria-pressed")])).toEqual([
      ["Mock", "on", "true"],
      ["回放", "", "false"],
      ["本地受控", "", "false"],
      ["远程生产", "", "false"],
    ]);
    expect($("neural-status-demo")?.textContent).toBe("Mock 演示数据（非实时业务）");
    expect($("orvd-tenant")).toBeNull();
    act(() => buttons(".orvd-modebar button")[3].click());
    expect(props.onModeChange).toHaveBeenCalledWith("live");
    const motion = $("orvd-motion")!;
    const seen = [motion.textContent];
    for (let i = 0; i < 3; i++) {
      act(() => motion.click());
      seen.push(motion.textContent);
    }
    expect(seen).toEqual(["动效·全动", "动效·减动", "动效·暂停", "动效·全动"]);
  });

  it("the tenant field hands over a changed, trimmed tenant on Enter or blur, and reverts otherwise", async () => {
    const { props } = mount();
    await settle();
    const input = $("orvd-tenant") as HTMLInputElement;
    expect(input.style.width).toBe("8ch");
    act(() => void fireEvent.change(input, { target: { value: "  beta-team-long  " } }));
    expect(input.style.width).toBe("20ch");
    act(() => void fireEvent.keyDown(input, { key: "Enter" }));
    expect(props.onTenantChange).toHaveBeenCalledWith("beta-team-long");
    act(() => void fireEvent.change(input, { target: { value: "   " } }));
    act(() => void fireEvent.blur(input));
    expect(input.value).toBe("acme");
    expect(props.onTenantChange).toHaveBeenCalledTimes(1);
  });

  it("a refused identity is said once: one sentence with the way out, the raw text under it", async () => {
    mount(
      {},
      {
        neural_get_snapshot: () => {
          throw "PERMISSION_DENIED: HTTP 401";
        },
      },
    );
    await settle();
    expect($("neural-status")?.textContent).toBe("权限不足");
    expect($("failure-say")?.textContent).toBe(
      "服务端不认本机的身份（没有设备 Key，或 Key 无效、未授权）：到「桌面能力」页「服务连接」粘贴或重贴设备 Key 后重试，或切到「Mock」看演示。",
    );
    expect($("failure-detail")?.textContent).toBe("该模式下无可展示数据：PERMISSION_DENIED: HTTP 401");
    const tab = view.container.textContent ?? "";
    expect(tab.split("PERMISSION_DENIED").length - 1).toBe(1);
    expect(tab.split("粘贴").length - 1).toBe(1);
  });

  it.each([
    // the interview service has no neural routes
    [
      "OFFLINE: HTTP 404",
      "服务地址上没有神经星环快照的接口（它可能不是 orvik 指挥中心，例如只起了访谈服务）：到「桌面能力」页改成提供神经星环快照的服务地址，或切到「Mock」看演示。",
    ],
    [
      "OFFLINE: Couldn't resolve host name (Could not resolve host: cmdcenter.example)",
      "连不上服务地址 cmdcenter.example（域名解析失败）：到「桌面能力」页「服务连接」填上可用的服务地址，或检查网络后重试。",
    ],
    [
      "PERMISSION_DENIED: 未配置 cmdcenter（快照/事件/任务命令） 身份——到「桌面能力」页的「服务连接」粘贴设备 Key 即可（企业受管环境由启动器注入，无需手工配置）",
      "神经星环快照要用设备 Key（cmdcenter 身份），本机还没有：不连服务也可以先切到「Mock」看演示；要看真实数据，到「桌面能力」页「服务连接」粘贴设备 Key 并点「保存并测试」。",
    ],
  ])("a failed snapshot %j says what to do, the raw text under it", async (failure, sentence) => {
    mount(
      {},
      {
        neural_get_snapshot: () => {
          throw failure;
        },
      },
    );
    await settle();
    expect($("failure-say")?.textContent).toBe(sentence);
    expect($("failure-detail")?.textContent).toBe(`该模式下无可展示数据：${failure}`);
    // no way out that does not work without the key
    expect($("neural-empty")?.textContent).not.toMatch(/需求访谈|CAO/);
  });

  it("a switch to Mock leaves nothing of the failed mode on screen, not even for a frame", async () => {
    const { render } = mount(
      {},
      {
        neural_get_snapshot: () => {
          throw "OFFLINE: HTTP 404";
        },
      },
    );
    await settle();
    expect($("neural-status")?.textContent).toBe("断线（不降级 Mock）");
    render({ dataMode: "mock" });
    const shown = view.container.textContent ?? "";
    expect(shown).not.toContain("OFFLINE");
    expect(shown).not.toContain("断线");
    expect($("neural-status")?.textContent).toBe("载入中");
    expect($("neural-switching")?.textContent).toBe("正在载入「Mock」…");
    await settle();
    expect($("neural-status-demo")?.textContent).toBe("Mock 演示数据（非实时业务）");
  });

  it("a confirmed goal and an evidence look-up go to the command tab", async () => {
    const plan = () => ({ understoodGoalZh: "调研", steps: [{ order: 1, labelZh: "检索" }], risks: [], humanApprovalPoints: [] });
    const logs = [{ eventId: "l1", occurredAt: "2026-03-01T07:59:00Z", label: "回报", level: "info", evidence: { id: "ev-7" } }];
    const { props, audit, shell } = mount({}, { capability_plan_preview: plan, neural_get_snapshot: () => ({ ...structuredClone(SNAP), logs }) });
    await settle();
    const input = view.container.querySelector("#orvn-goal-input")!;
    act(() => void fireEvent.change(input, { target: { value: "调研竞品" } }));
    act(() => void fireEvent.keyDown(input, { key: "Enter" }));
    await settle();
    expect(shell.named("capability_plan_preview").map((c) => c.args)).toEqual([{ baseUrl: "https://cmd.example", goalText: "调研竞品" }]);
    act(() =>
      buttons(".orvn-plan-preview button")
        .find((b) => b.textContent === "确认生成意图（不执行）")!
        .click(),
    );
    expect(props.onGoCommandTab).toHaveBeenLastCalledWith("调研竞品");
    act(() => buttons('[data-testid="logs"] .orvn-ev-btn')[0].click());
    expect(props.onGoCommandTab).toHaveBeenLastCalledWith(undefined, { evidenceId: "ev-7" });
    expect(audit.all().at(-1)).toMatchObject({ kind: "verification", summary: "查看证据引用 ev-7（无关联 run，按证据 ID 定位）" });
  });

  it("leaving the tab ends the subscription, the listener and the timers", async () => {
    const { shell } = mount();
    await settle();
    expect(shell.listening()).toBe(1);
    view.render(<div />);
    await settle();
    expect(shell.named("neural_disconnect_events").map((c) => c.args)).toEqual([{ handleId: "sse-1" }]);
    expect(shell.listening()).toBe(0);
    const calls = shell.calls.length;
    await settle(60_000);
    expect(shell.calls.length).toBe(calls);
  });
});
