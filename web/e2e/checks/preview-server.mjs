// The browser preview the way README.md starts it: `npm run dev` in web/,
// against the project's interview service run as scripts/start.sh
// --interview runs it (on [::1], its key in the file that script keeps under
// XDG_STATE_HOME). A whole interview by text, its plan and the kickoff, all
// through the development server's /iv-api proxy.
import { randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { interviewServiceBinary } from "../interviewService.mjs";
import { assert, assertEqual, isUnansweredAgentProbe, openPage, results, splashGone, startProgram, web } from "../support.mjs";

const ANSWERS = [
  "做一个咖啡店的网站，可以在线点单",
  "店里的常客和店员",
  "早上上班前排队的时候",
  "现在都在店里排队口头点单",
  "先做点单和取餐提醒",
  "输入饮品和杯型，输出取餐号",
  "两个月内上线，预算五万",
  "不做会员积分",
  "能下单；能收到取餐提醒",
  "高峰期服务器扛不住",
];

/** The service on [::1] with a key file where scripts/start.sh keeps it, under a state folder of the check's own. */
async function startAsStartShDoes() {
  const state = mkdtempSync(join(tmpdir(), "orvik-preview-state-"));
  const key = randomBytes(24).toString("hex");
  mkdirSync(join(state, "orvik"), { mode: 0o700 });
  const keyFile = join(state, "orvik/interview-service.key");
  writeFileSync(keyFile, key, { mode: 0o600 });
  const service = await startProgram(
    interviewServiceBinary,
    ["--key-file", keyFile, "--host", "::1", "--port", "0", "--board-step-ms", "0", "--state-dir", join(state, "orvik/interview-sessions")],
    {
      ready: /^(\d+)\n/,
    },
  );
  return { state, key, origin: `http://[::1]:${service.match[1]}`, stop: service.stop, output: service.output };
}

/** What the interview showed, for a step that did not come. */
const shown = (page) =>
  page.evaluate(() => ({
    chip: document.querySelector("[data-testid=iv-status-chip]")?.textContent,
    replies: [...document.querySelectorAll(".iv-msg-ai")].map((m) => m.textContent?.slice(0, 60)),
    notes: [...document.querySelectorAll(".iv-alert")].map((n) => n.textContent),
  }));

async function say(page, text, replies, programs) {
  try {
    await page.waitForFunction(() => !document.querySelector(".iv-send")?.disabled || document.querySelector(".iv-input")?.value === "");
    await page.locator(".iv-input").fill(text);
    await page.locator(".iv-send").click();
    await page.waitForFunction(
      (n) => document.querySelectorAll(".iv-msg-ai").length > n && document.querySelector("[data-testid=iv-status-chip]")?.textContent !== "思考中",
      replies,
      { timeout: 40_000 },
    );
  } catch (err) {
    const outputs = programs.map((p) => p.output()).join("\n---\n");
    throw new Error(`answer ${replies}: ${err.message}\nthe page showed ${JSON.stringify(await shown(page))}\nthe programs printed:\n${outputs}`);
  }
}

export const checks = {
  async "npm run dev against the service as start.sh --interview runs it: an interview by text, its plan and the kickoff"(context) {
    const service = await startAsStartShDoes();
    // only the port differs from what start.sh runs, so the check holds no fixed port
    const dev = await startProgram("npm", ["run", "--silent", "dev", "--", "--port", "0"], {
      cwd: web,
      env: { XDG_STATE_HOME: service.state, ORVIK_IV_SERVICE: service.origin, ORVIK_IV_KEY_FILE: "", NO_COLOR: "1" },
      ready: /Local:\s+(http:\/\/127\.0\.0\.1:\d+)\//,
      waitMs: 60_000,
    });
    const { page, problems } = await openPage(context);
    try {
      await page.goto(dev.match[1] + "/");
      await splashGone(page, 60_000);
      await page.getByRole("tab", { name: "需求访谈" }).click();
      await page.getByTestId("iv-start").click();
      await page.locator(".iv-msg-ai").first().waitFor({ timeout: 30_000 });
      for (const [i, answer] of ANSWERS.entries()) await say(page, answer, i + 1, [service, dev]);
      // the last turn may bring the plan with it
      await page.waitForFunction(() => document.querySelector("[data-testid=iv-plan]") || !document.querySelector("[data-testid=iv-gen-plan]")?.disabled, undefined, {
        timeout: 20_000,
      });
      // the plan may also come on its own while the button is being reached, which then stays disabled
      const planDue = Date.now() + 20_000;
      while (!(await page.getByTestId("iv-plan").count()) && Date.now() < planDue) {
        const button = page.getByTestId("iv-gen-plan");
        if (await button.isEnabled()) await button.click({ timeout: 2_000 }).catch(() => undefined);
        await page.waitForTimeout(200);
      }
      await page.getByTestId("iv-plan").waitFor({ timeout: 20_000 });
      await page.getByTestId("iv-kickoff").click();
      // the project started: the page goes to the task board
      await page.waitForFunction(() => document.querySelector(".orvd-tabs [aria-selected=true]")?.textContent === "CAO 任务", undefined, { timeout: 20_000 });
      await page.screenshot({ path: join(results, "preview-server-kickoff.png") });

      const reply = await fetch(`${service.origin}/api/v1/cao/projects`, { headers: { "X-API-Key": service.key } });
      const { projects } = await reply.json();
      assertEqual(projects.length, 1, "projects on the service after the kickoff");
      assert(projects[0].title.length > 0, "the project's title");
      assertEqual(
        problems.filter((p) => !isUnansweredAgentProbe(p)),
        [],
        "console or page errors",
      );
    } finally {
      await page.close();
      await dev.stop();
      await service.stop();
      rmSync(service.state, { recursive: true, force: true });
    }
  },
};
