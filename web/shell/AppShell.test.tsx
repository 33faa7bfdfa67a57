// @vitest-environment jsdom
import { act, StrictMode, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DESKHOST_GLOBAL, type AppEvent } from "../bridge/deskhost";
import { APP_VERSION } from "../tools/app-version.mjs";
import { createMockBridge } from "../bridge/mockBridge";
import { AppShell } from "./AppShell";
import { PLACE_KEY, readPlace, sessionPlace } from "./place";
import { PREVIEW_DEMO } from "./previewDemo";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

type Answer = (args: Record<string, unknown>) => unknown;

/** A stand-in for the desktop shell's injected interface. */
function installShell(answers: Record<string, Answer>, version = APP_VERSION) {
  const calls: string[] = [];
  const shell = {
    invoke(command: string, args: Record<string, unknown> = {}) {
      calls.push(command);
      const answer = answers[command];
      if (!answer) return Promise.reject(`Command ${command} not found`);
      try {
        return Promise.resolve(answer(args));
      } catch (err) {
        return Promise.reject(err);
      }
    },
    listen: (_name: string, _handler: (e: AppEvent) => void) => () => undefined,
    appVersion: () => Promise.resolve(version),
    convertFileSrc: (p: string) => p,
  };
  Object.defineProperty(globalThis, DESKHOST_GLOBAL, { value: shell, configurable: true, writable: true });
  return calls;
}

let root: Root | undefined;
let host: HTMLDivElement;

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

async function mount(element: ReactElement) {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root?.render(element));
  await flush();
  await flush();
}

const $ = (testId: string) => host.querySelector(`[data-testid="${testId}"]`);
const text = (testId: string) => $(testId)?.textContent;
const tabs = () => [...host.querySelectorAll('[role="tab"]')] as HTMLButtonElement[];
const click = async (el: Element | null | undefined) => {
  await act(async () => (el as HTMLElement).click());
  await flush();
};

beforeEach(() => {
  vi.useFakeTimers();
  // jsdom has no 2D canvas; the splash then shows without its drawing
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = undefined;
  host.remove();
  delete (globalThis as Record<string, unknown>)[DESKHOST_GLOBAL];
  sessionStorage.clear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("AppShell in a plain browser", () => {
  it("boots the mock runtime with the eight tabs and the preview banner", async () => {
    await mount(<AppShell />);
    expect(tabs().map((t) => t.textContent)).toEqual(["神经星环", "能力编排", "命令与审批", "桌面能力", "作战室", "本地orvik", "需求访谈", "CAO 任务"]);
    expect(host.querySelector(".orvd-app")?.className).toBe("orvd-app runtime-mock");
    expect($("orvd-preview-banner")).not.toBeNull();
    expect(host.querySelector(".orvd-runtime-mock")?.textContent).toBe("浏览器预览（Mock 桥）");
    expect(text("data-mode-badge")).toBe("本地受控接口");
    expect($("orvd-version-badge")).toBeNull();
    expect($("orvd-version")).toBeNull();
  });

  it("mounts only the active page, afresh on every switch", async () => {
    await mount(<AppShell />);
    const firstNeural = $("orvd-page-neural");
    expect(host.querySelectorAll(".orvd-main > *")).toHaveLength(1);
    await click(tabs()[1]);
    expect($("orvd-page-neural")).toBeNull();
    expect($("orvd-page-studio")).not.toBeNull();
    expect(tabs()[1].getAttribute("aria-selected")).toBe("true");
    expect(tabs()[1].className).toBe("orvd-tab on");
    await click(tabs()[0]);
    expect($("orvd-page-neural")).not.toBeNull();
    expect($("orvd-page-neural")).not.toBe(firstNeural);
  });

  it("never checks for updates outside the desktop runtime", async () => {
    const bridge = createMockBridge(PREVIEW_DEMO);
    await mount(<AppShell bridgeOverride={bridge} initialTab="cao" />);
    await flush(31 * 60_000);
    // the board polls its own routes; no call is the update watch's
    expect(bridge.calls.map((c) => c.method).filter((m) => m.startsWith("update_"))).toEqual([]);
    expect(bridge.calls.map((c) => c.method).every((m) => m === "cao_api")).toBe(true);
    expect($("cao-tab")).not.toBeNull();
  });

  it("removes the splash after 5.9 s, fading from 5 s", async () => {
    await mount(<AppShell />);
    expect($("orvd-splash")?.getAttribute("aria-hidden")).toBe("true");
    expect($("orvd-splash")?.textContent).toContain("把算力，变成生产力");
    await flush(4999);
    expect($("orvd-splash")?.className).toBe("orvd-splash");
    await flush(1);
    expect($("orvd-splash")?.className).toBe("orvd-splash out");
    await flush(899);
    expect($("orvd-splash")).not.toBeNull();
    await flush(1);
    expect($("orvd-splash")).toBeNull();
  });

  it("tells the user to open the feedback page by hand without a clipboard", async () => {
    await mount(<AppShell />);
    await click($("orvd-feedback"));
    expect(text("orvd-feedback-note")).toBe("请手动打开：https://cmdcenter.orvik.ravento.cn/feedback");
  });
});

describe("AppShell inside the desktop shell", () => {
  const settings = (over: Record<string, unknown> = {}) => ({
    theme: "dark",
    apiBaseUrl: "https://cmd.example//",
    tenantId: "",
    dataMode: "live",
    ...over,
  });

  it("takes the settings and the version, and copies the feedback address", async () => {
    installShell({ app_get_config: () => settings(), update_check: () => ({ available: false }) });
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await mount(<AppShell />);
    expect(host.querySelector(".orvd-runtime-deskhost")?.textContent).toBe("桌面运行时");
    expect($("orvd-preview-banner")).toBeNull();
    expect(text("data-mode-badge")).toBe("远程生产接口");
    expect(text("orvd-version-badge")).toBe(`v${APP_VERSION}`);
    expect($("orvd-version-badge")?.getAttribute("title")).toBe(`当前版本 v${APP_VERSION}`);
    await click($("orvd-feedback"));
    expect(writeText).toHaveBeenCalledWith("https://cmd.example/feedback");
    expect(text("orvd-feedback-note")).toBe("已复制反馈页链接，请在浏览器打开提交");
    await flush(3000);
    expect($("orvd-feedback-note")).toBeNull();
    delete (navigator as unknown as Record<string, unknown>).clipboard;
  });

  it("says once that the view was restarted, until the user dismisses it", async () => {
    installShell({ app_get_config: () => settings(), update_check: () => ({ available: false }) });
    await mount(<AppShell viewRestarted />);
    expect($("orvd-restart-note")?.getAttribute("role")).toBe("status");
    expect(text("orvd-restart-note")).toBe("界面进程意外退出，已自动重新载入页面。知道了");
    await click($("orvd-restart-note")?.querySelector("button"));
    expect($("orvd-restart-note")).toBeNull();
  });

  it("keeps the tab and mode on screen and, loaded again in the window, comes back to them without the splash", async () => {
    installShell({ app_get_config: () => settings(), update_check: () => ({ available: false }) });
    await mount(<AppShell place={sessionPlace(sessionStorage)} />);
    expect($("orvd-splash")).not.toBeNull();
    await click(tabs()[3]);
    expect(readPlace(sessionStorage.getItem(PLACE_KEY))).toEqual({ tab: "desktop", dataMode: "live" });
    await act(async () => root?.unmount());
    host.remove();

    // the next page shows the mode at once; the settings, once read, have the last word
    let answer: (config: unknown) => void = () => undefined;
    installShell({ app_get_config: () => new Promise((resolve) => (answer = resolve)), update_check: () => ({ available: false }) });
    await mount(<AppShell place={sessionPlace(sessionStorage)} />);
    expect($("orvd-splash")).toBeNull();
    expect(tabs()[3].getAttribute("aria-selected")).toBe("true");
    expect(text("data-mode-badge")).toBe("远程生产接口");
    answer(settings({ dataMode: "replay" }));
    await flush();
    expect(text("data-mode-badge")).toBe("回放");
    expect($("orvd-page-desktop")).not.toBeNull();
    expect(readPlace(sessionStorage.getItem(PLACE_KEY))).toEqual({ tab: "desktop", dataMode: "replay" });
  });

  it("checks for updates at 20 s and every 30 minutes, and stops once one is found", async () => {
    let offer = false;
    const calls = installShell({
      app_get_config: () => settings(),
      update_check: () => (offer ? { available: true, version: "0.7.0" } : { available: false }),
      update_install: () => new Promise(() => undefined),
    });
    const checks = () => calls.filter((c) => c === "update_check").length;
    await mount(<AppShell />);
    await flush(19_999);
    expect(checks()).toBe(0);
    await flush(1);
    expect(checks()).toBe(1);
    offer = true;
    await flush(1_800_000 - 20_000);
    expect(checks()).toBe(2);
    const badge = $("orvd-update-badge") as HTMLButtonElement;
    expect(badge.textContent).toBe("🚀 新版本 v0.7.0 — 点击更新");
    expect(badge.title).toBe("点击下载并安装新版本 v0.7.0（安装完成后应用自动重启）");
    await flush(3 * 1_800_000);
    expect(checks()).toBe(2);

    await click(badge);
    expect(($("orvd-update-badge") as HTMLButtonElement).disabled).toBe(true);
    expect(text("orvd-update-badge")).toBe("⏳ 正在下载安装…（完成后自动重启）");
    await click($("orvd-update-badge"));
    expect(calls.filter((c) => c === "update_install")).toHaveLength(1);
  });

  it("reports an install result in the status line", async () => {
    let fails = true;
    installShell({
      app_get_config: () => settings(),
      update_check: () => ({ available: true, version: "0.7.0", notes: "修复若干问题" }),
      update_install: () => {
        if (fails) throw `RUNTIME: 安装失败: ${"签名".repeat(80)}`;
        return null;
      },
    });
    await mount(<AppShell />);
    await flush(20_000);
    expect(($("orvd-update-badge") as HTMLButtonElement).title).toBe("修复若干问题");
    await click($("orvd-update-badge"));
    const failure = `更新失败：${`RUNTIME: 安装失败: ${"签名".repeat(80)}`.slice(0, 100)}——可稍后重试`;
    expect(text("orvd-update-note")).toBe(failure);
    expect(($("orvd-update-note") as HTMLElement).style.color).toBe("var(--orvd-red)");
    expect(($("orvd-update-badge") as HTMLButtonElement).disabled).toBe(false);
    fails = false;
    await click($("orvd-update-badge"));
    expect(text("orvd-update-note")).toBe("✅ 下载安装已启动——应用将自动重启到新版本");
    expect(($("orvd-update-note") as HTMLElement).style.color).toBe("var(--orvd-green)");
    expect(($("orvd-update-badge") as HTMLButtonElement).disabled).toBe(true);
  });

  it.each([
    ["fails", undefined],
    ["never answers", () => new Promise(() => undefined)],
  ])("runs the frame on the defaults when the settings read %s", async (_case, app_get_config) => {
    installShell({ ...(app_get_config ? { app_get_config } : {}), update_check: () => ({ available: false }) }, "");
    await mount(<AppShell />);
    expect(tabs()).toHaveLength(8);
    expect(text("data-mode-badge")).toBe("本地受控接口");
    expect($("orvd-version-badge")).toBeNull();
  });

  it("shows a boot failure with a retry that boots again", async () => {
    Object.defineProperty(globalThis, DESKHOST_GLOBAL, {
      configurable: true,
      get() {
        throw new Error("宿主接口损坏");
      },
    });
    await mount(<AppShell />);
    expect(text("orvd-boot-error")).toBe("启动失败：宿主接口损坏重试");
    expect($("orvd-app")).toBeNull();
    expect($("orvd-splash")).toBeNull();
    installShell({ app_get_config: () => settings({ dataMode: "replay" }) });
    await click(host.querySelector("[data-testid=orvd-boot-error] button"));
    expect(text("data-mode-badge")).toBe("回放");
  });

  it("opens the first tab in the saved mode: nothing runs in another mode before the settings are read", async () => {
    // a shell slow to answer: the first tab would be up long before the settings
    const slowly = () => new Promise((resolve) => setTimeout(() => resolve(settings({ dataMode: "mock" })), 500));
    const calls = installShell({ app_get_config: slowly, update_check: () => ({ available: false }) });
    await mount(<AppShell initialTab="neural" />);
    await flush(2000);
    expect(text("data-mode-badge")).toBe("Mock 演示");
    // a run in the default mode would have read the backend's address and asked it for a snapshot
    expect(calls.filter((c) => c === "app_get_config" || c === "neural_get_snapshot")).toEqual(["app_get_config"]);
  });

  it("lets only the latest of two overlapping boots read and apply the settings", async () => {
    const calls = installShell({
      app_get_config: () => settings({ dataMode: "live", tenantId: "later" }),
      update_check: () => ({ available: false }),
    });
    // strict mode runs the mount effect twice, so two boots overlap; the war
    // room reads no settings of its own
    await mount(
      <StrictMode>
        <AppShell initialTab="warroom" />
      </StrictMode>,
    );
    expect(calls.filter((c) => c === "app_get_config")).toHaveLength(1);
    expect(text("data-mode-badge")).toBe("远程生产接口");
  });
});
