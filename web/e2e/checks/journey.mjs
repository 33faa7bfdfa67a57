// The browser preview end to end, the way a visitor meets it: one page on the
// mock runtime, served as the development server serves it (the interview
// service behind "/iv-api"), every tab opened in turn and drawn with its demo
// data, each saying so; a screenshot per tab (journey-preview-<tab>.png) and
// not one console error or page error on the way. Each tab's steps are one
// function of the table below.
import { join } from "node:path";
import { previewWithInterviewService } from "../interviewService.mjs";
import { assert, assertEqual, isUnansweredAgentProbe, openPage, results, splashGone } from "../support.mjs";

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
  async localorvik(page) {
    // no agent runs beside a preview: the tab says so and offers the start, which the preview cannot do
    await page.locator(".local-orvik").getByText("本地orvik服务未就绪（sidecar 未启动）").waitFor();
    assertEqual(await textOf(page, "lorv-evo-waiting"), "本地orvik未运行，启动后显示进化日志。", "a stopped agent's log");
    await page.getByTestId("lorv-start-sidecar").click();
    await page.locator(".local-orvik").getByText("本地orvik组件未能启动", { exact: false }).waitFor();
  },
  async interview(page) {
    // the preview's interview reaches the service through the development proxy: a real one, by text
    await page.getByTestId("iv-start").click();
    await page.locator(".iv-msg-ai").first().waitFor({ timeout: 30_000 });
    await page.locator(".iv-input").fill("做一个咖啡店的网站，可以在线点单");
    await page.locator(".iv-send").click();
    await page.locator(".iv-card[data-slot=goal] .iv-card-text", { hasText: "咖啡店" }).waitFor({ timeout: 40_000 });
  },
  async cao(page) {
    await page.getByTestId("cao-error").waitFor();
    const text = await textOf(page, "cao-error");
    assert(text.includes("OFFLINE: 浏览器预览无 CAO 数据") && text.includes("本页每 5 秒自动重试"), `the board should say it has no data in a preview; it said: ${text}`);
    // in the preview only: an OFFLINE there is the mock's
    assert(text.includes("OFFLINE 属浏览器预览（Mock 桥）预期，装好的桌面端不受影响。"), `the preview's way out: ${text}`);
  },
};

/** [tab id, label, test id of the tab's root] */
const TABS = [
  ["neural", "神经星环", "orvd-page-neural"],
  ["studio", "能力编排", "orvd-page-studio"],
  ["command", "命令与审批", "orvd-page-command"],
  ["desktop", "桌面能力", "orvd-page-desktop"],
  ["warroom", "作战室", "orvd-page-warroom"],
  ["localorvik", "本地orvik", "orvd-page-localorvik"],
  ["interview", "需求访谈", "iv-root"],
  ["cao", "CAO 任务", "cao-tab"],
];

export const checks = {
  async "browser preview journey: every tab drawn with its demo data and saying so, no console error"() {
    // software WebGL, so the war room draws its 3D stage as a visitor's browser would
    const { base, context, close } = await previewWithInterviewService();
    try {
      const { page, problems } = await openPage(context);
      await page.goto(`${base}/`);
      await splashGone(page);
      assert((await textOf(page, "orvd-preview-banner")).includes("当前为浏览器预览（Mock 桥）：数据为演示形态"), "the preview banner");
      for (const [id, label, root] of TABS) {
        await page.getByRole("tab", { name: label }).click();
        await page.getByTestId(root).waitFor();
        try {
          await steps[id](page);
        } catch (err) {
          await page.screenshot({ path: join(results, `journey-preview-${id}-failed.png`) });
          throw new Error(`on ${label}: ${err.message}`);
        }
        await page.screenshot({ path: join(results, `journey-preview-${id}.png`) });
        assertEqual(
          problems.filter((p) => !isUnansweredAgentProbe(p)),
          [],
          `console or page errors on ${label}`,
        );
      }
    } finally {
      await close();
    }
  },
};
