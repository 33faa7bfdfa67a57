// @vitest-environment jsdom
// The desktop settings tab over the browser-preview mock bridge, as the
// desktop runtime and as the preview: the API base, the device key saved,
// tested and cleared without the key ever shown back, the switches written at
// once and put back when the write fails, and the audit timeline.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AuditStore } from "../audit/auditStore";
import { CLOUD_API_BASE } from "../bridge/cloudPreview";
import { createMockBridge, type MockBridge, type MockOverrides } from "../bridge/mockBridge";
import type { RuntimeId } from "../bridge/runtime";
import { snapshot } from "../lib/neural-graph/test-support/fixtures";
import { PREVIEW_DEMO } from "../shell/previewDemo";
import { DesktopTab } from "./DesktopTab";

afterEach(cleanup);
// a whole tab rendered in jsdom: on a loaded machine the first render alone can pass the default 5 s
vi.setConfig({ testTimeout: 20_000 });

const KEY = "dk-live-7f3a9c21e5";
const CONNECTED = "✅ 身份已保存，云端orvik连接成功——神经图等受控功能已可用";
const CONFIGURED = "✅ 已配置设备身份";
// no promise that the interview and the task board work without it: on most services they do not
const NOT_CONFIGURED = "未配置设备身份（神经图/命令审批等受控功能需要）";

interface Setup {
  overrides?: MockOverrides;
  runtime?: RuntimeId;
  /** replaces the mock's settings write, which takes no override */
  setConfig?: (patch: Record<string, unknown>) => Promise<unknown>;
}

async function setup({ overrides = {}, runtime = "deskhost", setConfig }: Setup = {}) {
  const audit = new AuditStore();
  const bridge: MockBridge = createMockBridge(PREVIEW_DEMO, overrides);
  const patches: Record<string, unknown>[] = [];
  if (setConfig) {
    bridge.app_set_config = (patch) => {
      patches.push(patch as Record<string, unknown>);
      return setConfig(patch as Record<string, unknown>) as ReturnType<MockBridge["app_set_config"]>;
    };
  }
  render(<DesktopTab bridge={bridge} audit={audit} runtime={runtime} />);
  await waitFor(() => expect(text("orvd-identity-state")).not.toBe("身份状态读取中…"));
  return { bridge, audit, patches };
}

const byId = (id: string) => screen.getByTestId(id);
const queryId = (id: string) => screen.queryByTestId(id);
const text = (id: string) => byId(id).textContent;
const field = (id: string) => byId(id) as HTMLInputElement;
const argsOf = (bridge: MockBridge, method: string) => bridge.calls.filter((c) => c.method === method).map((c) => c.args);
const settle = () => act(async () => undefined);
const rejects = (reason: string) => () => Promise.reject(reason);

async function saveKey(key: string) {
  fireEvent.change(field("orvd-identity-key"), { target: { value: key } });
  fireEvent.click(byId("orvd-identity-save"));
  await waitFor(() => expect(text("orvd-identity-save")).toBe("保存并测试"));
  await settle();
}

describe("opening the tab", () => {
  it("fills the API base, the identity state and the switches from what is stored", async () => {
    await setup({
      overrides: {
        app_get_config: () => ({ apiBaseUrl: "https://cmd.example", tenantId: "acme", notificationsEnabled: false, minimizeToTray: true }),
        identity_status: () => ({ cmdcenter: true, capabilities_read: false }),
      },
    });
    await waitFor(() => expect(field("orvd-api-base").value).toBe("https://cmd.example"));
    expect(field("orvd-api-base").placeholder).toBe(CLOUD_API_BASE);
    expect(text("orvd-identity-state")).toBe(CONFIGURED);
    expect(field("orvd-notify-switch").checked).toBe(false);
    expect(field("orvd-tray-switch").checked).toBe(true);
    expect(byId("orvd-identity-clear")).toBeTruthy();
    expect(field("orvd-identity-key").type).toBe("password");
  });

  it("takes an unreadable identity status as not configured", async () => {
    await setup({ overrides: { identity_status: rejects("RUNTIME: 身份文件不可读") } });
    expect(text("orvd-identity-state")).toBe(NOT_CONFIGURED);
    expect(queryId("orvd-identity-clear")).toBeNull();
  });
});

describe("the API base", () => {
  const UNTRUSTED =
    "⚠ 服务地址已保存，但 https://cmd.example 不在本机的可信来源名单上，本机不会向它发送任何请求：" +
    "把 https://cmd.example 单独一行写进 桌面端设置目录下的 trusted-origins.txt 后重启控制台，或改回可信的服务地址。";
  const NOT_A_URL = "服务地址不是有效的网址：请填写形如 https://主机名/路径 的完整地址（不带用户名和密码）";
  const NOT_HTTPS = "服务地址需以 https:// 开头（http:// 只用于本机信任的端口上、这台电脑自己的服务）";
  const NOT_KEPT = "以 127.0.0.1 或 localhost 为主机的地址每次启动都会换回内置地址，保存了也留不住：本机上的服务请让它在 [::1] 上监听，地址写成 http://[::1]:端口";
  it.each<[string, string, string, string, Record<string, unknown>[]]>([
    ["a trusted https base", `  ${CLOUD_API_BASE}/api  `, "✅ 服务地址已保存（重启后仍生效）", "ok", [{ apiBaseUrl: `${CLOUD_API_BASE}/api` }]],
    // saved, but every backend call would refuse it: said at once, with where to change that
    ["an https base the console does not trust", "https://cmd.example/api", UNTRUSTED, "warn", [{ apiBaseUrl: "https://cmd.example/api" }]],
    // the bridge would take it; this tab takes http only where the console's gate trusts it
    ["a loopback http base on a port the console does not trust", "http://127.0.0.1:8861", NOT_HTTPS, "error", []],
    ["a remote http base", "http://cmd.example/api", NOT_HTTPS, "error", []],
    ["an empty base", "   ", NOT_HTTPS, "error", []],
    ["no host", "https://", NOT_A_URL, "error", []],
    ["a host with a blank", "https://cmd example.cn", NOT_A_URL, "error", []],
    ["a user name and password", "https://ops:pw@cmd.example", NOT_A_URL, "error", []],
  ])("%s", async (_what, typed, note, tone, sent) => {
    const { bridge } = await setup();
    fireEvent.change(field("orvd-api-base"), { target: { value: typed } });
    byId("orvd-api-base-save").focus();
    fireEvent.click(byId("orvd-api-base-save"));
    await waitFor(() => expect(text("orvd-api-base-note")).toBe(note));
    expect(argsOf(bridge, "app_set_config").map(([patch]) => patch)).toEqual(sent);
    // beside its field, in the field's own error style, the focus there
    const shown = byId("orvd-api-base-note");
    expect(shown.previousElementSibling?.contains(field("orvd-api-base"))).toBe(true);
    expect(shown.className).toContain({ ok: "orvd-tone-green", warn: "orvd-tone-orange", error: "orvd-tone-red" }[tone]);
    expect(field("orvd-api-base").getAttribute("aria-invalid")).toBe(String(tone === "error"));
    expect(field("orvd-api-base").getAttribute("aria-describedby")).toBe(shown.id);
    expect(document.activeElement === field("orvd-api-base")).toBe(tone === "error");
  });

  // as scripts/start.sh --interview starts the console: the gate trusts this machine's own service
  it("an http base the console trusts is saved again, and named a service on this machine; one a start would not keep is not; one the start's own base replaces says so", async () => {
    // the host judges a text given, else what it saved last
    let saved = "http://[::1]:8377";
    const judge = (base: unknown) => {
      const url = new URL(typeof base === "string" ? base : saved);
      const local = ["[::1]", "127.0.0.1"].includes(url.hostname);
      return {
        local,
        origin: url.origin,
        replacedAtStart: url.hostname === "127.0.0.1",
        startBase: "http://[::1]:8377",
        trusted: local && url.port === "8377",
        trustedOriginsFile: "/home/u/.config/orvik/trusted-origins.txt",
      };
    };
    const { bridge, patches } = await setup({
      overrides: {
        app_get_config: () => ({ apiBaseUrl: "http://[::1]:8377", tenantId: "default", notificationsEnabled: true, minimizeToTray: true }),
        api_base_trust: (base) => judge(base),
      },
      setConfig: async (patch) => {
        saved = String(patch.apiBaseUrl);
        return {};
      },
    });
    await waitFor(() => expect(text("orvd-api-base-kind")).toBe("服务地址指向本机上的服务 http://[::1]:8377"));
    const typed = ["http://[::1]:8377", "http://[::1]:8378", "http://127.0.0.1:8377", "https://cmd.example/api"];
    const notes = [
      "✅ 服务地址已保存（重启后仍生效）",
      NOT_HTTPS,
      NOT_KEPT,
      // saved, but the way the console is started puts its own base back at every start
      "⚠ 服务地址已保存，但 https://cmd.example 不在本机的可信来源名单上，本机不会向它发送任何请求，每次启动时环境变量 ORVIK_DESKTOP_API_BASE 都会把它换回 http://[::1]:8377：" +
        "要用它，请把 https://cmd.example 单独一行写进 /home/u/.config/orvik/trusted-origins.txt，再不带这个变量启动控制台。",
    ];
    for (const [i, base] of typed.entries()) {
      fireEvent.change(field("orvd-api-base"), { target: { value: base } });
      fireEvent.click(byId("orvd-api-base-save"));
      await waitFor(() => expect(text("orvd-api-base-note")).toBe(notes[i]));
    }
    expect(patches).toEqual([{ apiBaseUrl: "http://[::1]:8377" }, { apiBaseUrl: "https://cmd.example/api" }]);
    expect(text("orvd-api-base-kind")).toBe("服务地址指向云端 https://cmd.example");
    // each text asked about before anything was saved
    expect(argsOf(bridge, "api_base_trust").filter(([base]) => base !== undefined)).toEqual(typed.map((base) => [base]));
  });

  it("names a cloud base a cloud address", async () => {
    await setup();
    await waitFor(() => expect(text("orvd-api-base-kind")).toBe(`服务地址指向云端 ${new URL(CLOUD_API_BASE).origin}`));
    expect(screen.getByRole("heading", { level: 3, name: "服务连接" })).toBeTruthy();
  });

  it("says why a save failed, at the field", async () => {
    await setup({ setConfig: rejects("RUNTIME: 配置已应用但持久化失败: No space left on device") });
    fireEvent.change(field("orvd-api-base"), { target: { value: "https://cmd.example" } });
    fireEvent.click(byId("orvd-api-base-save"));
    await waitFor(() => expect(text("orvd-api-base-note")).toBe("保存失败：RUNTIME: 配置已应用但持久化失败: No space left on device"));
    expect(document.activeElement).toBe(field("orvd-api-base"));
  });

  it("a refusal goes once the text is changed, a warning about the stored base stays", async () => {
    await setup();
    fireEvent.change(field("orvd-api-base"), { target: { value: "https://cmd.example" } });
    fireEvent.click(byId("orvd-api-base-save"));
    await waitFor(() => expect(text("orvd-api-base-note")).toBe(UNTRUSTED));
    fireEvent.change(field("orvd-api-base"), { target: { value: "https://cmd.example/v2" } });
    expect(text("orvd-api-base-note")).toBe(UNTRUSTED);
    fireEvent.change(field("orvd-api-base"), { target: { value: "cmd.example" } });
    fireEvent.click(byId("orvd-api-base-save"));
    await waitFor(() => expect(text("orvd-api-base-note")).toBe(NOT_HTTPS));
    fireEvent.change(field("orvd-api-base"), { target: { value: "https://cmd.example" } });
    expect(queryId("orvd-api-base-note")).toBeNull();
    expect(field("orvd-api-base").getAttribute("aria-invalid")).toBe("false");
  });

  it("a stored base the console does not trust is said as the tab opens", async () => {
    await setup({
      overrides: {
        app_get_config: () => ({ apiBaseUrl: "https://cmd.example/api", tenantId: "acme", notificationsEnabled: true, minimizeToTray: true }),
        api_base_trust: () => ({ origin: "https://cmd.example", trusted: false, trustedOriginsFile: "/home/u/.config/orvik/trusted-origins.txt" }),
      },
    });
    await waitFor(() =>
      expect(text("orvd-api-base-note")).toBe(
        "⚠ 当前服务地址 https://cmd.example 不在本机的可信来源名单上，本机不会向它发送任何请求：" +
          "把 https://cmd.example 单独一行写进 /home/u/.config/orvik/trusted-origins.txt 后重启控制台，或改回可信的服务地址。",
      ),
    );
  });

  it("a trusted stored base opens without a note", async () => {
    const { bridge } = await setup();
    await waitFor(() => expect(argsOf(bridge, "api_base_trust")).toHaveLength(1));
    await settle();
    expect(queryId("orvd-api-base-note")).toBeNull();
  });
});

describe("the device key", () => {
  const config = () => ({ apiBaseUrl: "https://cmd.example", tenantId: "acme" });

  it.each<[string, MockOverrides, string, boolean, string]>([
    ["a snapshot reply", { neural_get_snapshot: () => snapshot() }, CONNECTED, true, ""],
    // a reply is not a connection: only a snapshot proves the service answered as itself
    ["a reply that is no snapshot", { neural_get_snapshot: () => ({ ok: true }) }, "Key 已保存，连接测试未通过：服务端响应不是 orvik.neural-view.v1 快照", false, ""],
    [
      "a refused identity",
      { neural_get_snapshot: rejects("PERMISSION_DENIED: HTTP 401") },
      "Key 已保存，但云端拒绝该身份（Key 无效或未授权）——请核对后重贴，或联系服务方",
      false,
      "服务端不认本机的身份（没有设备 Key，或 Key 无效、未授权）：到「桌面能力」页「服务连接」粘贴或重贴设备 Key 后重试。",
    ],
    // the gate sent nothing: nothing may be said of the key, only of the base
    [
      "a base the console does not trust",
      { neural_get_snapshot: rejects("PERMISSION_DENIED: origin 不在可信白名单") },
      "Key 已保存，但服务地址不在本机的可信来源名单上，连接测试没有发出——照服务地址旁的说明处理后再测",
      false,
      "服务地址不在本机的可信来源名单上，本机不会向它发请求：照「桌面能力」页服务地址旁的说明，把它写进设置目录的 trusted-origins.txt 后重启控制台，或换回可信的服务地址。",
    ],
    [
      "a service that is down",
      { neural_get_snapshot: rejects("OFFLINE: Couldn't connect to server (Failed to connect to ::1 port 8377 after 0 ms: Couldn't connect to server)") },
      "Key 已保存，连接测试未通过：OFFLINE: Couldn't connect to server (Failed to connect to ::1 port 8377 after 0 ",
      false,
      "服务地址 [::1]:8377 上没有服务在运行（连接被拒）：先把服务启动起来，或到「桌面能力」页改服务地址。",
    ],
    [
      "the built-in base where no name resolves",
      { neural_get_snapshot: rejects("OFFLINE: Couldn't resolve host name (Could not resolve host: cmdcenter.example)") },
      "Key 已保存，连接测试未通过：OFFLINE: Couldn't resolve host name (Could not resolve host: cmdcenter.example)",
      false,
      "连不上服务地址 cmdcenter.example（域名解析失败）：到「桌面能力」页「服务连接」填上可用的服务地址，或检查网络后重试。",
    ],
    [
      "a failure that echoes the key",
      { neural_get_snapshot: rejects(`RUNTIME: bad header X-API-Key: ${KEY}`) },
      "Key 已保存，连接测试未通过：RUNTIME: bad header X-API-Key: ***",
      false,
      "神经星环快照没能完成：稍后重试，持续出现请通过页脚「问题反馈」联系我们。",
    ],
  ])("saved and tested against %s", async (_what, overrides, result, ok, sentence) => {
    const { bridge } = await setup({ overrides: { app_get_config: config, ...overrides } });
    await saveKey(`  ${KEY} `);
    // the sentence, with the tab's own text behind 详情
    expect(text("orvd-conn-note")).toBe(sentence ? `${sentence}详情${result}` : result);
    expect(queryId("failure-say")?.textContent ?? "").toBe(sentence);
    expect(byId("orvd-conn-note").className).toContain(ok ? "orvd-tone-green" : "orvd-tone-red");
    expect(argsOf(bridge, "identity_set_key")).toEqual([["cmdcenter", KEY]]);
    expect(argsOf(bridge, "neural_get_snapshot")).toEqual([[{ baseUrl: "https://cmd.example", tenantId: "acme" }]]);
    // the key stays saved whatever the test says, and is never shown back
    expect(text("orvd-identity-state")).toBe(CONFIGURED);
    expect(field("orvd-identity-key").value).toBe("");
    expect(document.body.innerHTML).not.toContain(KEY);
  });

  it.each([
    [false, "能力目录身份（capabilities_read）：未配置——「能力编排」的目录与计划预览要用它；它不是上面的设备 Key，由企业启动器注入或放进本机设置目录的 capabilities_read.key"],
    [true, "能力目录身份（capabilities_read）：✅ 已配置"],
  ])("beside a saved device key says whether the studio's own key is there too (%s)", async (read, said) => {
    await setup({ overrides: { identity_status: () => ({ cmdcenter: true, capabilities_read: read }) } });
    expect(text("orvd-identity-state")).toBe(CONFIGURED);
    expect(text("orvd-identity-read-state")).toBe(said);
  });

  it("in the browser preview says so and asks no service", async () => {
    const { bridge } = await setup({ runtime: "mock" });
    await saveKey(KEY);
    expect(text("orvd-conn-note")).toBe("Key 已保存。当前是浏览器预览（Mock 桥），装好的桌面端即生效");
    expect(argsOf(bridge, "neural_get_snapshot")).toEqual([]);
  });

  it.each<[string, string, MockOverrides, string]>([
    ["a seven-character key, refused by the bridge", "1234567", {}, "保存失败：Key 长度需 8~512 字符"],
    ["a key the host refuses", KEY, { identity_set_key: rejects("ARGS_INVALID: key 含控制字符") }, "保存失败：ARGS_INVALID: key 含控制字符"],
    ["a refusal that echoes the key", KEY, { identity_set_key: rejects(`ARGS_INVALID: key ${KEY} 含控制字符`) }, "保存失败：ARGS_INVALID: key *** 含控制字符"],
  ])("not saved: %s", async (_what, key, overrides, result) => {
    const { bridge } = await setup({ overrides });
    await saveKey(key);
    expect(text("orvd-conn-note")).toBe(result);
    expect(text("orvd-identity-state")).toBe(NOT_CONFIGURED);
    expect(argsOf(bridge, "neural_get_snapshot")).toEqual([]);
    expect(document.body.textContent).not.toContain(KEY);
  });

  it("does nothing for a blank key", async () => {
    const { bridge } = await setup();
    fireEvent.change(field("orvd-identity-key"), { target: { value: "   " } });
    expect(field("orvd-identity-save").disabled).toBe(true);
    fireEvent.click(byId("orvd-identity-save"));
    await settle();
    expect(argsOf(bridge, "identity_set_key")).toEqual([]);
  });

  it("is cleared with the clear button, which then goes", async () => {
    const { bridge } = await setup({ overrides: { neural_get_snapshot: () => snapshot() } });
    await saveKey(KEY);
    fireEvent.click(byId("orvd-identity-clear"));
    await waitFor(() => expect(text("orvd-identity-state")).toBe(NOT_CONFIGURED));
    expect(text("orvd-conn-note")).toBe("已清除本机保存的设备 Key（受管环境由启动器注入的身份不受影响）");
    expect(argsOf(bridge, "identity_clear_key")).toEqual([["cmdcenter"]]);
    expect(queryId("orvd-identity-clear")).toBeNull();
  });

  it("stays configured when clearing fails", async () => {
    await setup({
      overrides: { identity_status: () => ({ cmdcenter: true, capabilities_read: false }), identity_clear_key: rejects("RUNTIME: 删除 key 文件失败: Permission denied") },
    });
    fireEvent.click(byId("orvd-identity-clear"));
    await waitFor(() => expect(text("orvd-conn-note")).toBe("清除失败：RUNTIME: 删除 key 文件失败: Permission denied"));
    expect(text("orvd-identity-state")).toBe(CONFIGURED);
  });
});

describe("the switches", () => {
  it.each<[string, "notificationsEnabled" | "minimizeToTray"]>([
    ["orvd-notify-switch", "notificationsEnabled"],
    ["orvd-tray-switch", "minimizeToTray"],
  ])("%s writes %s at once and keeps what was written", async (id, key) => {
    const { bridge } = await setup();
    fireEvent.click(byId(id));
    await settle();
    expect(field(id).checked).toBe(false);
    expect((await bridge.app_get_config())[key]).toBe(false);
    fireEvent.click(byId(id));
    await settle();
    expect(field(id).checked).toBe(true);
    expect(argsOf(bridge, "app_set_config").map(([patch]) => patch)).toEqual([{ [key]: false }, { [key]: true }]);
    expect(queryId("orvd-settings-error")).toBeNull();
  });

  it.each(["orvd-notify-switch", "orvd-tray-switch"])("%s is put back when the write fails", async (id) => {
    await setup({ setConfig: rejects("RUNTIME: 配置已应用但持久化失败: Read-only file system") });
    fireEvent.click(byId(id));
    await waitFor(() => expect(text("orvd-settings-error")).toBe("保存失败：设置未能写入，已恢复原状——请重试"));
    expect(field(id).checked).toBe(true);
    expect(byId("orvd-settings-error").getAttribute("role")).toBe("alert");
  });

  it("puts a switch back to what is stored, not to what an earlier failed write asked", async () => {
    let fail = false;
    const { patches } = await setup({ setConfig: async (patch) => (fail ? Promise.reject("RUNTIME: 写入失败") : patch) });
    fireEvent.click(byId("orvd-notify-switch"));
    await settle();
    fail = true;
    fireEvent.click(byId("orvd-notify-switch"));
    await waitFor(() => byId("orvd-settings-error"));
    expect(field("orvd-notify-switch").checked).toBe(false);
    fail = false;
    fireEvent.click(byId("orvd-notify-switch"));
    await waitFor(() => expect(queryId("orvd-settings-error")).toBeNull());
    expect(field("orvd-notify-switch").checked).toBe(true);
    expect(patches).toEqual([{ notificationsEnabled: false }, { notificationsEnabled: true }, { notificationsEnabled: true }]);
  });

  it("hides the window to the tray whatever the tray switch says", async () => {
    const { bridge } = await setup();
    fireEvent.click(byId("orvd-tray-switch"));
    fireEvent.click(byId("orvd-hide-now"));
    await settle();
    expect(argsOf(bridge, "win_minimize_to_tray")).toEqual([[]]);
  });
});

describe("the audit timeline", () => {
  it("shows the last 30 entries, oldest first, and grows as other tabs append", async () => {
    const { audit } = await setup();
    expect(screen.getByText("暂无审计记录")).toBeTruthy();
    act(() => {
      for (let i = 1; i <= 32; i++) audit.append({ at: `2026-10-26T10:00:${String(i).padStart(2, "0")}Z`, kind: "intent", summary: `第 ${i} 条` });
    });
    const items = [...byId("orvd-audit").querySelectorAll("li")].map((li) => li.textContent);
    expect(items).toHaveLength(30);
    expect(items[0]).toBe("2026-10-26T10:00:03Z intent 第 3 条");
    expect(items.at(-1)).toBe("2026-10-26T10:00:32Z intent 第 32 条");
  });
});
