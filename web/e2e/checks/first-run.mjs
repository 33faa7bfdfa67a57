// A first run without a command center in Chromium, as the window tests
// check it in WebKitGTK: the desktop runtime (a fake shell) failing every
// backend call the way a fresh home does (no key; the built-in base whose name
// does not resolve) and the way the interview service does (no neural routes).
// Each tab says in Chinese what is missing and what to do, the raw text behind
// 详情; a switch to Mock leaves nothing of the failed mode on the next frame.
// Each tab is kept as first-run-<tab>.png.
import { join } from "node:path";
import { assert, assertEqual, openPage, results, splashGone } from "../support.mjs";

const NO_KEY = "PERMISSION_DENIED: 未配置 cmdcenter（快照/事件/任务命令） 身份——到「桌面能力」页的「服务连接」粘贴设备 Key 即可（企业受管环境由启动器注入，无需手工配置）";
const NO_READ_KEY = "PERMISSION_DENIED: 未配置 capabilities_read（目录/计划预览） 身份——到「桌面能力」页的「服务连接」粘贴设备 Key 即可（企业受管环境由启动器注入，无需手工配置）";
const NO_NAME = "OFFLINE: Couldn't resolve host name (Could not resolve host: cmdcenter.orvik.ravento.cn)";

/** A page on the fake shell whose backend commands fail with `failures` (command → text). */
async function openFailing(context, base, failures) {
  const { page, problems } = await openPage(context, {
    fakeShell: {
      config: { apiBaseUrl: "https://cmdcenter.orvik.ravento.cn/", dataMode: "controlled" },
      answers: { identity_status: { cmdcenter: false, capabilities_read: false } },
    },
  });
  await page.addInitScript((failing) => {
    window.addEventListener("DOMContentLoaded", () => {
      for (const [name, text] of Object.entries(failing))
        window.__fakeShell.answer(name, () => {
          throw text;
        });
    });
  }, failures);
  await page.goto(`${base}/`);
  await splashGone(page);
  return { page, problems };
}

async function tab(page, label) {
  await page.getByRole("tab", { name: label }).click();
  await page.waitForFunction((l) => document.querySelector(".orvd-tabs [aria-selected=true]")?.textContent === l, label);
}

/** The sentence and the raw text behind it, inside `root`. */
async function failure(page, root) {
  const box = page.locator(root);
  await box.locator("[data-testid=failure-say]").waitFor({ timeout: 20_000 });
  return { say: await box.locator("[data-testid=failure-say]").textContent(), detail: await box.locator("[data-testid=failure-detail]").textContent() };
}

const noEnglish = (text, where) => assert(!/Couldn't|Could not|resolve|PERMISSION_DENIED|OFFLINE/.test(text), `${where} says raw text: ${text}`);

export const checks = {
  async "a fresh home: every tab says what is missing and what to do, no hint promises a tab without a key"(context, base) {
    const { page } = await openFailing(context, base, { neural_get_snapshot: NO_KEY, capability_catalog: NO_READ_KEY, cao_api: NO_NAME, interview_api: NO_NAME });
    try {
      const neural = await failure(page, "[data-testid=neural-empty]");
      assertEqual(
        neural.say,
        "神经星环快照要用设备 Key（cmdcenter 身份），本机还没有：不连服务也可以先切到「Mock」看演示；要看真实数据，到「桌面能力」页「服务连接」粘贴设备 Key 并点「保存并测试」。",
        "the neural tab",
      );
      assertEqual(neural.detail, `该模式下无可展示数据：${NO_KEY}`, "the neural tab's detail");
      // said once: the chip names the state, no second hint repeats the way out
      assertEqual(await page.getByTestId("neural-status").textContent(), "权限不足", "the neural chip");
      const shown = (await page.getByTestId("orvd-page-neural").textContent()) ?? "";
      assertEqual(shown.split("PERMISSION_DENIED").length - 1, 1, "the failure's code, once");
      assertEqual(await page.locator("[data-testid=neural-empty] > *").count(), 2, "the sentence and its detail, nothing else");
      // said once: the raw text waits behind 详情
      const detail = page.locator("[data-testid=neural-empty] [data-testid=failure-detail]");
      assert(await detail.isHidden(), "the neural tab's raw text is shown before it is asked for");
      await page.locator("[data-testid=neural-empty] [data-testid=failure-toggle]").click();
      assert(await detail.isVisible(), "the neural tab's raw text does not open");
      await page.screenshot({ path: join(results, "first-run-neural.png") });

      await tab(page, "能力编排");
      const studio = await failure(page, "[data-testid=studio-error]");
      assert(studio.say.includes("保存的设备 Key 是 cmdcenter 身份，替代不了它"), `the studio names its own key: ${studio.say}`);
      await page.screenshot({ path: join(results, "first-run-studio.png") });

      await tab(page, "需求访谈");
      await page.getByTestId("iv-start").click();
      const interview = await failure(page, ".iv-inputbar [role=alert]");
      noEnglish(interview.say, "the interview");
      assert(interview.detail.includes("Couldn't resolve host name"), `the interview keeps the raw text: ${interview.detail}`);
      await page.screenshot({ path: join(results, "first-run-interview.png") });

      await tab(page, "CAO 任务");
      const board = await failure(page, "[data-testid=cao-error]");
      noEnglish(board.say, "the task board");
      assertEqual(board.detail, NO_NAME, "the task board's detail");
      const box = (await page.getByTestId("cao-error").textContent()) ?? "";
      assert(!box.includes("OFFLINE 属浏览器预览"), `the preview's excuse on the desktop: ${box}`);
      await page.screenshot({ path: join(results, "first-run-cao.png") });

      await tab(page, "桌面能力");
      await page.getByTestId("orvd-identity-read-state").waitFor();
      await page.screenshot({ path: join(results, "first-run-desktop.png") });
      for (const label of ["命令与审批", "作战室", "本地orvik", "神经星环"]) {
        await tab(page, label);
        const text = await page.locator(".orvd-app").innerText();
        for (const promise of ["无需身份可直接使用", "无需 Key 即可用"]) assert(!text.includes(promise), `${label} promises "${promise}"`);
      }
    } finally {
      await page.close();
    }
  },

  async "against the interview service: the neural tab names the missing route, and Mock clears it on the next frame"(context, base) {
    const { page } = await openFailing(context, base, { neural_get_snapshot: "OFFLINE: HTTP 404" });
    try {
      const neural = await failure(page, "[data-testid=neural-empty]");
      assert(neural.say.startsWith("服务地址上没有神经星环快照的接口（它可能不是 orvik 指挥中心"), `the neural tab: ${neural.say}`);
      const first = await page.evaluate(async () => {
        [...document.querySelectorAll(".orvd-modebar button")].find((b) => b.textContent === "Mock").click();
        await new Promise((r) => requestAnimationFrame(() => r()));
        return document.querySelector(".orvd-neural").textContent;
      });
      for (const old of ["OFFLINE", "断线", "该模式下无可展示数据"]) assert(!first.includes(old), `"${old}" still shown after the switch: ${first.slice(0, 200)}`);
      await page.getByTestId("neural-status-demo").waitFor({ timeout: 20_000 });
    } finally {
      await page.close();
    }
  },
};
