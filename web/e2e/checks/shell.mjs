// The application shell in the browser: both runtimes, the splash, the
// diagnostic page, app events that reach a listener before a reply, and the
// fake shell's page interface, which is the console's own.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { APP_VERSION } from "../../tools/app-version.mjs";
import { readDesktopPolicy } from "../csp.mjs";
import { fakeShellScript, pageInterfacePath } from "../fakeShell.mjs";
import { assert, assertEqual, openPage, results, splashGone } from "../support.mjs";

const TAB_LABELS = ["神经星环", "能力编排", "命令与审批", "桌面能力", "作战室", "本地orvik", "需求访谈", "CAO 任务"];

export const checks = {
  async "mock runtime: eight tabs, preview banner, splash that never blocks a click"(context, base) {
    const { page, problems } = await openPage(context);
    const reply = await page.goto(`${base}/`);
    assert(reply.headers()["content-security-policy"] === readDesktopPolicy(), "page served without the desktop policy");
    await page.getByTestId("orvd-app").waitFor();
    assert(await page.locator(".orvd-app").evaluate((el) => el.classList.contains("runtime-mock")), "runtime class");
    assertEqual(await page.getByRole("tab").allTextContents(), TAB_LABELS, "tab labels");
    await page.getByTestId("orvd-preview-banner").waitFor();
    assertEqual(await page.locator(".orvd-runtime-mock").textContent(), "浏览器预览（Mock 桥）", "runtime badge");
    assertEqual(await page.getByTestId("data-mode-badge").textContent(), "本地受控接口", "mode badge");
    assertEqual(await page.getByTestId("orvd-version-badge").count(), 0, "version badge in a plain browser");

    const splash = page.getByTestId("orvd-splash");
    assert(await splash.isVisible(), "splash shows when the frame appears");
    await page.waitForFunction(() =>
      [...document.querySelectorAll(".orvd-splash .brand, .orvd-splash .slogan span")].every((el) => el.getAnimations().every((a) => a.playState === "finished")),
    );
    await page.screenshot({ path: join(results, "splash.png") });
    // the click must reach the tab under the splash (no force: playwright checks the hit target)
    await page.getByRole("tab", { name: "能力编排" }).click({ timeout: 2000 });
    assertEqual(await page.getByRole("tab", { name: "能力编排" }).getAttribute("aria-selected"), "true", "tab selected under the splash");
    assertEqual(await page.locator(".orvd-main > *").count(), 1, "one mounted page");
    await page.getByTestId("orvd-page-studio").waitFor();
    await page.locator(".orvd-splash.out").waitFor({ timeout: 15000 });
    await splash.waitFor({ state: "detached", timeout: 15000 });

    await page.getByRole("tab", { name: "神经星环" }).click();
    await page.screenshot({ path: join(results, "console-mock.png") });
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },

  async "#diag: the diagnostic page replaces the application"(context, base) {
    const { page, problems } = await openPage(context);
    await page.goto(`${base}/#diag`);
    await page.locator("#diag-panel").waitFor();
    assertEqual(await page.getByTestId("orvd-app").count(), 0, "application mounted beside the diagnostic page");
    assert((await page.locator("#diag-env").textContent()).includes("__ORVIK_DESKHOST__: false"), "env line names the missing shell");
    await page.locator("#diag-btn").click();
    assertEqual(await page.locator("#diag-click-count").textContent(), "按钮点击: 1", "click counter");
    await page.locator("#diag-ipc").click();
    await page.locator("#diag-log", { hasText: "IPC 失败: 无 __ORVIK_DESKHOST__" }).waitFor();
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },

  async "#diag set on an open page: the diagnostic page replaces the application, as at load"(context, base) {
    const { page, problems } = await openPage(context);
    await page.goto(`${base}/`);
    await page.getByTestId("orvd-app").waitFor();
    await page.evaluate(() => {
      window.location.hash = "#diag";
    });
    await page.locator("#diag-panel").waitFor();
    assertEqual(await page.getByTestId("orvd-app").count(), 0, "application left beside the diagnostic page");
    await page.locator("#diag-btn").click();
    assertEqual(await page.locator("#diag-click-count").textContent(), "按钮点击: 1", "click counter");
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },

  async "splash: the title stands clear of the orb and its glow, at 1024 × 700 and at 1920 × 1080"(context, base) {
    // the orb is drawn 36 % down the window; its glow reaches 3.2 × its largest radius, 26 px × 1.1
    const ORB_REACH = 3.2 * 26 * 1.1;
    for (const [width, height] of [
      [1024, 700],
      [1920, 1080],
    ]) {
      const { page, problems } = await openPage(context);
      await page.setViewportSize({ width, height });
      await page.goto(`${base}/`);
      await page.waitForFunction(() => {
        const texts = [...document.querySelectorAll(".orvd-splash .brand, .orvd-splash .slogan span")];
        return texts.length > 0 && texts.every((el) => el.getAnimations().every((a) => a.playState === "finished"));
      });
      const brand = await page.locator(".orvd-splash .brand").boundingBox();
      const orbBottom = height * 0.36 + ORB_REACH;
      assert(brand.y >= orbBottom, `the title at ${width} × ${height} starts at ${Math.round(brand.y)}, on the orb, which reaches ${Math.round(orbBottom)}`);
      assert(brand.y + brand.height <= height, `the title at ${width} × ${height} reaches past the window`);
      await page.screenshot({ path: join(results, `splash-${width}x${height}.png`) });
      assertEqual(problems, [], "policy violations or script errors");
      await page.close();
    }
  },

  async "injected shell: desktop runtime, version badge, settings, feedback link"(context, base) {
    const { page, problems } = await openPage(context, { fakeShell: true });
    await page.goto(`${base}/`);
    await page.getByTestId("orvd-version-badge").waitFor();
    assertEqual(await page.getByTestId("orvd-version-badge").textContent(), `v${APP_VERSION}`, "version badge");
    assertEqual(await page.getByTestId("orvd-version").textContent(), `v${APP_VERSION}`, "footer version");
    assertEqual(await page.locator(".orvd-runtime-deskhost").textContent(), "桌面运行时", "runtime badge");
    assertEqual(await page.getByTestId("orvd-preview-banner").count(), 0, "preview banner in the desktop runtime");
    assertEqual(await page.getByTestId("data-mode-badge").textContent(), "远程生产接口", "mode from the settings");
    const calls = await page.evaluate(() => window.__fakeShellCalls);
    assertEqual(calls[0], { command: "app_get_config", args: {} }, "first native call");

    await splashGone(page);
    await page.getByTestId("orvd-feedback").click();
    await page.getByTestId("orvd-feedback-note").waitFor();
    const note = await page.getByTestId("orvd-feedback-note").textContent();
    if (note === "已复制反馈页链接，请在浏览器打开提交") {
      assertEqual(await page.evaluate(() => navigator.clipboard.readText()), "https://cmd.example/feedback", "clipboard");
    } else {
      assertEqual(note, "请手动打开：https://cmd.example/feedback", "feedback note");
    }
    await page.screenshot({ path: join(results, "console-deskhost.png") });
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },

  async "injected shell: an app event sent before a command's reply reaches the listener"(context, base) {
    const { page, problems } = await openPage(context, { fakeShell: true });
    await page.goto(`${base}/harness/e2e/harness/index.html`);
    await page.waitForFunction(() => window.__harness !== undefined);
    const result = await page.evaluate(() => window.__harness);
    assertEqual(result, { runtime: "deskhost", order: ["event:1", "reply:sse-1"] }, "harness result");
    const calls = await page.evaluate(() => window.__fakeShellCalls);
    assertEqual(calls, [{ command: "neural_connect_events", args: { baseUrl: "https://cmd.example", tenantId: "t1", streamVersion: "3" } }], "named arguments");
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },

  async "injected shell: listeners that come and go while a batch runs"(context, base) {
    const { page, problems } = await openPage(context, { fakeShell: true });
    await page.goto(`${base}/harness/e2e/harness/index.html`);
    await page.waitForFunction(() => window.__harness !== undefined);
    // each row: what the listeners saw of one batch of three events
    const seen = await page.evaluate(async () => {
      const host = window.__ORVIK_DESKHOST__;
      const run = (setup) =>
        new Promise((resolve) => {
          const log = [];
          const offs = setup(log);
          host.listen("end", () => {
            offs.forEach((off) => off());
            resolve(log);
          });
          // the first answers the waiting request, the rest go as one batch
          window.__fakeShell.emit("pad", 0);
          for (const i of [1, 2]) window.__fakeShell.emit("k", i);
          window.__fakeShell.emit("end", 0);
        });
      const rows = {};
      // a listener taken away by one before it misses the event it was due
      rows.removedLater = await run((log) => {
        let offB;
        const offA = host.listen("k", (e) => {
          log.push(`a${e.payload}`);
          offB();
        });
        offB = host.listen("k", (e) => log.push(`b${e.payload}`));
        return [offA, offB];
      });
      // one added by a listener hears the next event, not this one
      rows.addedDuring = await run((log) => {
        const offs = [];
        offs.push(
          host.listen("k", (e) => {
            log.push(`a${e.payload}`);
            if (e.payload === 1) offs.push(host.listen("k", (f) => log.push(`c${f.payload}`)));
          }),
        );
        return offs;
      });
      // taking one away twice leaves the others; the same function twice is heard twice
      rows.twice = await run((log) => {
        const fn = (e) => log.push(`f${e.payload}`);
        const offA = host.listen("k", fn);
        const offB = host.listen("k", fn);
        offA();
        offA();
        return [offB, host.listen("k", fn)];
      });
      // each listener gets an event object of its own
      rows.ownObjects = await run((log) => [
        host.listen("k", (e) => {
          e.payload = "changed";
        }),
        host.listen("k", (e) => log.push(e.payload)),
      ]);
      return rows;
    });
    assertEqual(
      seen,
      {
        removedLater: ["a1", "a2"],
        addedDuring: ["a1", "a2", "c2"],
        twice: ["f1", "f1", "f2", "f2"],
        ownObjects: [1, 2],
      },
      "listeners during a batch",
    );
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },

  async "injected shell: the fake shell runs the page interface the console embeds, over its own transport"(context, base) {
    const source = readFileSync(pageInterfacePath, "utf8");
    assert(source.includes("__ORVIK_DESKHOST__") && fakeShellScript().startsWith(source), "the fake's init script is the embedded file, called");
    const { page, problems } = await openPage(context, { fakeShell: true });
    await page.goto(`${base}/harness/e2e/harness/index.html`);
    await page.waitForFunction(() => window.__harness !== undefined);
    // what the window test reads of the real shell's interface, the same here
    const iface = await page.evaluate(async () => {
      const host = window.__ORVIK_DESKHOST__;
      const settle = (promise) =>
        promise.then(
          (ok) => ({ ok }),
          (err) => ({ err }),
        );
      let refused;
      try {
        host.listen("x", 1);
      } catch (err) {
        refused = `${err.name}: ${err.message}`;
      }
      return {
        frozen: Object.isFrozen(host),
        keys: Object.keys(host).sort(),
        drawing: host.machineDrawing,
        replaceable: Reflect.set(window, "__ORVIK_DESKHOST__", {}) && window.__ORVIK_DESKHOST__ !== host,
        fileSrc: host.convertFileSrc("/tmp/a b/x.vrm"),
        version: await settle(host.appVersion()),
        unknown: await settle(host.invoke("no_such", {})),
        refused,
      };
    });
    assertEqual(
      iface,
      {
        frozen: true,
        keys: ["appVersion", "convertFileSrc", "invoke", "listen", "machineDrawing", "paceEvents"],
        drawing: "gpu",
        replaceable: false,
        fileSrc: "asset://localhost/%2Ftmp%2Fa%20b%2Fx.vrm",
        version: { ok: APP_VERSION },
        unknown: { err: "Command no_such not found" },
        refused: "TypeError: listener must be a function",
      },
      "interface",
    );
    assertEqual(problems, [], "policy violations or script errors");
    await page.close();
  },
};
