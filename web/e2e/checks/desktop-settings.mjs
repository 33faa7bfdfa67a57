// The desktop settings tab in the browser: settings saved and read back on
// the next visit, the device key saved, tested and cleared, and a failed
// write undone, against a fake injected shell that keeps its settings like
// the host does, and in the browser preview.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { assert, assertEqual, openPage, results, splashGone, web } from "../support.mjs";

const KEY = "dk-live-7f3a9c21e5b04d";
const CONNECTED = "✅ 身份已保存，云端orvik连接成功——神经图等受控功能已可用";

// a host that keeps what it is told: settings, one identity, a snapshot for the test
function hostStore() {
  const store = {
    theme: "dark",
    notificationsEnabled: true,
    minimizeToTray: true,
    apiBaseUrl: "https://cmd.example",
    tenantId: "acme",
    dataMode: "live",
    layout: {},
  };
  let configured = false;
  const status = () => ({ cmdcenter: configured, capabilities_read: false });
  const shell = window.__fakeShell;
  shell.answer("app_get_config", () => structuredClone(store));
  shell.answer("app_set_config", ({ patch }) => {
    Object.assign(store, patch);
    return structuredClone(store);
  });
  shell.answer("identity_status", status);
  shell.answer("identity_set_key", () => {
    configured = true;
    return status();
  });
  shell.answer("identity_clear_key", () => {
    configured = false;
    return status();
  });
  // the host trusts what its trusted-origins.txt lists, the saved base or a text it is asked about
  const listed = ["https://cmd.example", "https://cmd2.example"];
  shell.answer("api_base_trust", ({ base }) => {
    const origin = new URL(base ?? store.apiBaseUrl).origin;
    return { local: false, origin, replacedAtStart: false, startBase: null, trusted: listed.includes(origin), trustedOriginsFile: "/home/u/.config/orvik/trusted-origins.txt" };
  });
  shell.answer("neural_get_snapshot", () => ({ schemaVersion: "orvik.neural-view.v1", nodes: [], edges: [] }));
  shell.answer("win_minimize_to_tray", () => null);
}

const callsOf = (page, command) => page.evaluate((name) => window.__fakeShellCalls.filter((c) => c.command === name).map((c) => c.args), command);
const textOf = (page, id) => page.getByTestId(id).textContent();
const checked = (page, id) => page.getByTestId(id).isChecked();

async function openSettings(page, base) {
  await page.goto(`${base}/`);
  await page.getByTestId("orvd-app").waitFor();
  await splashGone(page);
  await page.getByRole("tab", { name: "桌面能力" }).click();
  await page.getByTestId("orvd-page-desktop").waitFor();
}

/** Leaves the tab and comes back, so everything shown is read anew. */
async function revisit(page) {
  await page.getByRole("tab", { name: "命令与审批" }).click();
  await page.getByTestId("orvd-page-desktop").waitFor({ state: "detached" });
  await page.getByRole("tab", { name: "桌面能力" }).click();
  await page.getByTestId("orvd-page-desktop").waitFor();
}

async function saveKey(page, key) {
  await page.getByTestId("orvd-identity-key").fill(key);
  await page.getByTestId("orvd-identity-save").click();
  await page.getByTestId("orvd-conn-note").waitFor();
}

export const checks = {
  async "injected shell: settings saved and read back on the next visit, the key saved, tested and cleared, a failed write undone"(context, base) {
    const { page, problems } = await openPage(context, {
      fakeShell: { answers: { desktop_events_stream: [{ jsonl: readFileSync(join(web, "bridge/fixtures/desktop-events.jsonl"), "utf8") }] } },
    });
    await page.addInitScript(hostStore);
    await openSettings(page, base);
    await page.getByTestId("orvd-timeline").waitFor();

    await page.getByTestId("orvd-api-base").fill("http://127.0.0.1:8861");
    await page.getByTestId("orvd-api-base-save").click();
    await page.getByTestId("orvd-api-base-note").waitFor();
    assertEqual(await textOf(page, "orvd-api-base-note"), "服务地址需以 https:// 开头（http:// 只用于本机信任的端口上、这台电脑自己的服务）", "an untrusted http base refused");
    // beside the field, in its error style, with the focus back on it
    assertEqual(
      await page.evaluate(() => {
        const field = document.querySelector("[data-testid=orvd-api-base]");
        const note = document.querySelector("[data-testid=orvd-api-base-note]");
        return { focused: document.activeElement === field, invalid: field.getAttribute("aria-invalid"), beside: note.previousElementSibling.contains(field) };
      }),
      { focused: true, invalid: "true", beside: true },
      "the refusal at its field",
    );
    await page.getByTestId("orvd-api-base").fill("https://cmd3.example/api");
    await page.getByTestId("orvd-api-base-save").click();
    assertEqual(
      await textOf(page, "orvd-api-base-note"),
      "⚠ 服务地址已保存，但 https://cmd3.example 不在本机的可信来源名单上，本机不会向它发送任何请求：" +
        "把 https://cmd3.example 单独一行写进 /home/u/.config/orvik/trusted-origins.txt 后重启控制台，或改回可信的服务地址。",
      "an untrusted base saved",
    );
    await page.getByTestId("orvd-api-base").fill("https://cmd2.example/api");
    await page.getByTestId("orvd-api-base-save").click();
    await page.getByText("✅ 服务地址已保存（重启后仍生效）").waitFor();
    await page.getByTestId("orvd-notify-switch").uncheck();
    await page.getByTestId("orvd-tray-switch").uncheck();
    await page.waitForFunction(() => window.__fakeShellCalls.filter((c) => c.command === "app_set_config").length === 4);
    assertEqual(
      (await callsOf(page, "app_set_config")).map((a) => a.patch),
      [{ apiBaseUrl: "https://cmd3.example/api" }, { apiBaseUrl: "https://cmd2.example/api" }, { notificationsEnabled: false }, { minimizeToTray: false }],
      "settings written",
    );

    // The neural tab, open at start, reads a snapshot of its own first.
    const snapshotsBefore = (await callsOf(page, "neural_get_snapshot")).length;
    await saveKey(page, KEY);
    assertEqual(await textOf(page, "orvd-conn-note"), CONNECTED, "connection result");
    assertEqual(await textOf(page, "orvd-identity-state"), "✅ 已配置设备身份", "identity state");
    assertEqual(await callsOf(page, "identity_set_key"), [{ purpose: "cmdcenter", key: KEY }], "identity_set_key named arguments");
    assertEqual(
      (await callsOf(page, "neural_get_snapshot")).slice(snapshotsBefore),
      [{ baseUrl: "https://cmd2.example/api", tenantId: "acme" }],
      "connection test against the saved base",
    );
    assertEqual(await page.getByTestId("orvd-identity-key").inputValue(), "", "key field after the save");
    assert(!(await page.content()).includes(KEY), "the key is shown back");
    await page.screenshot({ path: join(results, "desktop-settings.png") });

    await revisit(page);
    await page.getByTestId("orvd-identity-clear").waitFor();
    assertEqual(await page.getByTestId("orvd-api-base").inputValue(), "https://cmd2.example/api", "API base read back");
    assertEqual([await checked(page, "orvd-notify-switch"), await checked(page, "orvd-tray-switch")], [false, false], "switches read back");

    await page.evaluate(() =>
      window.__fakeShell.answer("app_set_config", () => {
        throw "RUNTIME: 配置已应用但持久化失败: Read-only file system";
      }),
    );
    // a click, not check(): the switch is meant to end where it was
    await page.getByTestId("orvd-tray-switch").click();
    await page.getByTestId("orvd-settings-error").waitFor();
    assertEqual(await textOf(page, "orvd-settings-error"), "保存失败：设置未能写入，已恢复原状——请重试", "rollback text");
    assertEqual(await checked(page, "orvd-tray-switch"), false, "switch after a failed write");

    await page.getByTestId("orvd-identity-clear").click();
    await page.getByText("已清除本机保存的设备 Key（受管环境由启动器注入的身份不受影响）").waitFor();
    assertEqual(await page.getByTestId("orvd-identity-clear").count(), 0, "clear button after clearing");
    await page.getByTestId("orvd-hide-now").click();
    await page.waitForFunction(() => window.__fakeShellCalls.some((c) => c.command === "win_minimize_to_tray"));
    await page.getByText("审计时间线（脱敏）").scrollIntoViewIfNeeded();
    await page.screenshot({ path: join(results, "desktop-settings-after.png") });

    await page.setViewportSize({ width: 1024, height: 680 });
    await page.screenshot({ path: join(results, "desktop-settings-narrow.png") });
    await page.setViewportSize({ width: 1440, height: 900 });
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },

  async "browser preview: settings kept by the mock for the next visit, and a key test that says it is a preview"(context, base) {
    const { page, problems } = await openPage(context);
    await openSettings(page, base);
    // the preview trusts its own cloud base alone, as the desktop does out of the box
    await page.getByTestId("orvd-api-base").fill("https://cmd.preview.example");
    await page.getByTestId("orvd-api-base-save").click();
    await page.getByText("⚠ 服务地址已保存，但 https://cmd.preview.example 不在本机的可信来源名单上").waitFor();
    await page.getByTestId("orvd-notify-switch").uncheck();
    await saveKey(page, KEY);
    assertEqual(await textOf(page, "orvd-conn-note"), "Key 已保存。当前是浏览器预览（Mock 桥），装好的桌面端即生效", "preview result");
    assert(!(await page.content()).includes(KEY), "the key is shown back");

    await revisit(page);
    await page.getByTestId("orvd-api-base").and(page.locator('[value="https://cmd.preview.example"]')).waitFor();
    assertEqual([await checked(page, "orvd-notify-switch"), await checked(page, "orvd-tray-switch")], [false, true], "switches read back");
    await page.screenshot({ path: join(results, "desktop-settings-preview.png") });
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },
};
