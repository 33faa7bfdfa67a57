// The browser preview end to end, the way a visitor meets it: one page on the
// mock runtime, every tab opened in turn and drawn with its demo data, each
// saying so; a screenshot per tab (journey-preview-<tab>.png) and not one
// console error or page error on the way. Each tab's steps are one function
// of the table below.
import { join } from "node:path";
import { assert, assertEqual, launchContext, openPage, results } from "../support.mjs";

const textOf = async (page, testId) => (await page.getByTestId(testId).textContent()) ?? "";

/** `what` must be on the tab's page, as the visitor reads it. */
async function says(page, what, where = ".orvd-main") {
  const text = await page.locator(where).innerText();
  assert(text.includes(what), `the page should say "${what}"; it showed: ${text.slice(0, 400)}`);
}

const steps = {
  async neural(page) {
    // the preview starts in the controlled mode, which it cannot reach: an empty view saying so
    await page.getByTestId("neural-empty").waitFor();
    await page.getByRole("button", { name: "Mock", exact: true }).click();
    await page.getByTestId("neural-status-demo").waitFor();
    await says(page, "演示数据 · 不触发真实执行", "[data-testid=mode-banner]");
    await says(page, "演示流运行中");
    const stats = await textOf(page, "stage-stats");
    assert(/· [1-9]\d* 节点 · [1-9]\d* 边$/.test(stats), `the stage should draw the demo graph; it said "${stats}"`);
  },
  async studio(page) {
    assertEqual(await textOf(page, "catalog-mode"), "演示目录（合成数据）", "the studio's catalog badge");
    await page.getByTestId("cs-goal-input").fill("汇总数据并生成报告");
    await page.getByTestId("cs-plan-btn").click();
    await page.getByTestId("assembly-plan").waitFor();
    await says(page, "演示规划", "[data-testid=assembly-plan]");
  },
  async command(page) {
    await page.getByTestId("orvd-verdicts").waitFor();
    await says(page, "本地受控 fixture");
    await page.getByTestId("orvd-sample-j1").click();
    assert((await page.getByTestId("orvd-goal").inputValue()).length > 0, "the J1 sample should fill the goal");
  },
  async desktop(page) {
    await page.getByTestId("orvd-timeline").waitFor();
    await says(page, "桌面事件时间线（C 事件 · 本地受控 fixture）");
    assert(await page.getByTestId("orvd-notify-switch").isChecked(), "the notification switch should start on");
  },
  async warroom(page) {
    await page.locator(".warroom-stage > canvas").waitFor();
    // the data mode the neural step chose holds for every tab
    assertEqual(await textOf(page, "data-mode-badge"), "Mock 演示", "the data mode badge");
    await says(page, "示例数据 · 本地模拟");
    await page.locator(".warroom-mode", { hasText: "雷达扫描" }).click();
    await page.waitForFunction(() => {
      const c = document.querySelector(".warroom-stage > canvas");
      const g = c?.getContext("2d");
      if (!g) return false;
      const px = g.getImageData(0, 0, c.width, c.height).data;
      let lit = 0;
      for (let i = 0; i < px.length; i += 4 * 97) if (px[i] + px[i + 1] + px[i + 2] > 60) lit++;
      return lit > 20;
    });
  },
};

const TABS = [
  ["neural", "神经星环"],
  ["studio", "能力编排"],
  ["command", "命令与审批"],
  ["desktop", "桌面能力"],
  ["warroom", "作战室"],
];

export const checks = {
  async "browser preview journey: every tab drawn with its demo data and saying so, no console error"(_context, base) {
    // software WebGL, so the war room draws its 3D stage as a visitor's browser would
    const { context, close } = await launchContext({ webgl: true });
    try {
      const { page, problems } = await openPage(context);
      await page.goto(`${base}/`);
      await page.getByTestId("orvd-splash").waitFor({ state: "detached", timeout: 15000 });
      assert((await textOf(page, "orvd-preview-banner")).includes("当前为浏览器预览（Mock 桥）：数据为演示形态"), "the preview banner");
      for (const [id, label] of TABS) {
        await page.getByRole("tab", { name: label }).click();
        await page.getByTestId(`orvd-page-${id}`).waitFor();
        try {
          await steps[id](page);
        } catch (err) {
          await page.screenshot({ path: join(results, `journey-preview-${id}-failed.png`) });
          throw new Error(`on ${label}: ${err.message}`);
        }
        await page.screenshot({ path: join(results, `journey-preview-${id}.png`) });
        assertEqual(problems, [], `console or page errors on ${label}`);
      }
    } finally {
      await close();
    }
  },
};
