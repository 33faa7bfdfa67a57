// The local-agent tab against the real local agent program on its fixed port
// (held machine-wide while a check runs): started through the shell's start
// command, a plan run streamed, approved and finished, a second run killed,
// and the capability panel; in the browser preview only the health shows.
import { randomBytes } from "node:crypto";
import { join } from "node:path";
import { probeLayout } from "../layout.mjs";
import { assert, assertEqual, buildDir, holdAgentPorts, isUnansweredAgentProbe, openPage, results, splashGone, startProgram } from "../support.mjs";

const AGENT = join(buildDir, "desktop/sidecar/yaskel_server");
const BASE = "http://127.0.0.1:8860";
const GOAL = "用 WPS 写一份月度总结";

/** The agent on 8860 as the console starts it, allowing the test page's origin too. */
function startAgent(token, origin) {
  return startProgram(AGENT, [], {
    env: { YASKEL_PORT: "8860", YASKEL_LOCAL_TOKEN: token, YASKEL_ALLOWED_ORIGINS: origin, YASKEL_STEP_MS: "150" },
    ready: /listening on 127\.0\.0\.1:(\d+)/,
  });
}

async function agentJson(token, path) {
  const reply = await fetch(BASE + path, { headers: { "X-Local-Token": token } });
  assert(reply.ok, `${path}: HTTP ${reply.status}`);
  return reply.json();
}

async function openTab(page, base) {
  await page.goto(base + "/");
  await page.locator(".orvd-app").waitFor();
  await splashGone(page);
  await page.getByRole("tab", { name: "本地orvik" }).click();
  await page.locator(".local-orvik").waitFor();
}

/** Runs `body` with the agent's ports held, stopping whatever it started. */
async function withPorts(body) {
  const release = await holdAgentPorts();
  const cleanups = [];
  try {
    const stray = await fetch(BASE + "/healthz").then(
      () => true,
      () => false,
    );
    assert(!stray, "an agent outside the port lock answers on 8860");
    await body((fn) => cleanups.push(fn));
  } finally {
    for (const fn of cleanups.reverse()) await fn();
    await release();
  }
}

export const checks = {
  "desktop runtime: started, a run streamed and approved, a second run killed": (context, base) =>
    withPorts(async (cleanup) => {
      const token = randomBytes(16).toString("hex");
      const { page, problems } = await openPage(context, {
        fakeShell: { answers: { localorvik_token: { port: 8860, token } } },
      });
      cleanup(() => page.close());
      let agent;
      await page.exposeFunction("__startAgent", async () => {
        agent ??= await startAgent(token, base);
        return { running: true, port: Number(agent.match[1]) };
      });
      cleanup(() => agent?.stop());
      await page.addInitScript(() => {
        window.addEventListener("DOMContentLoaded", () => window.__fakeShell.answer("sidecar_start", () => window.__startAgent()));
      });
      await openTab(page, base);

      // nothing answers yet: the start button, and the log says why it is empty
      await page.getByTestId("lorv-start-sidecar").waitFor();
      assertEqual(await page.getByTestId("lorv-evo-waiting").textContent(), "本地orvik未运行，启动后显示进化日志。", "a stopped agent's log");
      await page.getByTestId("lorv-start-sidecar").click();
      await page.getByTestId("lorv-ready").waitFor();

      await page.getByTestId("lorv-goal").fill(GOAL);
      await page.getByTestId("lorv-submit").click();
      // guarded policy: the last step waits for approval
      await page.getByTestId("lorv-approve").waitFor({ timeout: 20_000 });
      await page.screenshot({ path: join(results, "localagent-approval.png") });
      // the note that every step is simulated is readable where the thought shows, without scrolling it, also small
      await page.setViewportSize({ width: 1024, height: 700 });
      const note = await page.locator(".lorv-thought").evaluate((box) => {
        box.scrollIntoView({ block: "center" });
        const text = box.firstChild;
        const line = text.textContent.split("\n")[0];
        const range = document.createRange();
        range.setStart(text, 0);
        range.setEnd(text, line.length);
        const shown = box.getBoundingClientRect();
        const rects = [...range.getClientRects()];
        return { line, inside: rects.length > 0 && rects.every((r) => r.top >= shown.top - 1 && r.bottom <= shown.bottom + 1 && r.right <= shown.right + 1) };
      });
      assertEqual(note, { line: "（每步都是本地模拟动作，只在私有临时目录写文本产物）", inside: true }, "the simulated note");
      await page.screenshot({ path: join(results, "localagent-approval-small.png") });
      await page.setViewportSize({ width: 1440, height: 900 });
      await page.getByTestId("lorv-approve").click();
      await page.getByText("✅ 任务全部完成").waitFor({ timeout: 20_000 });
      const progress = await page.getByTestId("lorv-progress").textContent();
      assert(/^进度：(\d+) \/ \1 步$/.test(progress ?? ""), `every step finished: ${progress}`);
      const events = await page.getByTestId("lorv-events").textContent();
      assert(events.includes("→ 执行完成") && events.includes("→ 开始执行"), `timeline: ${events}`);
      await page.waitForFunction(() => document.querySelector('[data-testid="lorv-evo-list"]')?.textContent?.includes("完成"), null, { timeout: 10_000 });
      await page.screenshot({ path: join(results, "localagent-done.png") });

      // the second run waits at its gate; the stop ends it
      await page.getByTestId("lorv-goal").fill("用 Excel 做一张销售表");
      await page.getByTestId("lorv-submit").click();
      await page.getByTestId("lorv-approve").waitFor({ timeout: 20_000 });
      await page.getByTestId("lorv-kill").click();
      await page.getByText("■ 已中止").waitFor();
      assertEqual(await page.getByTestId("lorv-canvas").getAttribute("data-glowing"), "0", "the stopped run's nodes still glow as if at work");
      assertEqual(await page.getByTestId("lorv-submit").textContent(), "让Tessarin开工", "run ended");
      const runs = await agentJson(token, "/api/replay/runs");
      assertEqual(runs.items.map((r) => r.status).sort(), ["killed", "succeeded"], "one run finished and one killed");

      // the capability panel over the same token
      await page.getByTestId("lorv-caps-toggle").click();
      await page.getByTestId("lorv-caps-artifacts").click();
      await page.getByTestId("lorv-caps-section").getByText("下载").first().waitFor();
      await page.screenshot({ path: join(results, "localagent-killed.png") });
      // the open panel takes room from the chart: drawn at the size it is shown, nothing cut off or overlapping
      for (const size of [
        { width: 1440, height: 900 },
        { width: 1024, height: 700 },
      ]) {
        await page.setViewportSize(size);
        assertEqual((await probeLayout(page)).faults, [], `layout with the capability panel open at ${size.width} × ${size.height}`);
        await page.screenshot({ path: join(results, `localagent-caps-${size.width}x${size.height}.png`) });
      }

      const calls = await page.evaluate(() => window.__fakeShell.calls.map((c) => c.command));
      assertEqual(calls.filter((c) => c === "sidecar_start").length, 1, "one start");
      assertEqual(calls.filter((c) => c === "localorvik_token").length, 1, "the token asked once, after the first 403");
      // expected: health probes before the start, and one refusal of the first token-less request
      const expected = (p) => isUnansweredAgentProbe(p) || p.includes("status of 403");
      assert(problems.filter((p) => p.includes("status of 403")).length <= 1, `one refusal at most: ${problems}`);
      assertEqual(
        problems.filter((p) => !expected(p)),
        [],
        "page problems",
      );
    }),

  "browser preview: an agent whose token the preview has not is not called ready; its routes stay closed": (context, base) =>
    withPorts(async (cleanup) => {
      const agent = await startAgent(randomBytes(16).toString("hex"), base);
      cleanup(() => agent.stop());
      const { page, problems } = await openPage(context);
      cleanup(() => page.close());
      await openTab(page, base);
      const notOurs = "端口 8860 上的本地orvik不是本控制台启动的（它不认本控制台的令牌）：先关掉它，再点「启动本地orvik」";
      await page.getByTestId("lorv-not-ready").filter({ hasText: notOurs }).waitFor();
      assertEqual(await page.getByTestId("lorv-ready").count(), 0, "called ready");
      await page.getByTestId("lorv-caps-toggle").click();
      assertEqual(await page.getByTestId("lorv-caps-body").count(), 0, "the capability panel opened");
      await page.locator(".lorv-caps > .lorv-note").filter({ hasText: notOurs }).waitFor();
      await page.screenshot({ path: join(results, "localagent-preview.png") });
      // the mock hosts no token: the agent refused, and nothing else went wrong
      assert(
        problems.some((p) => p.includes("status of 403")),
        `no refusal by the agent: ${problems}`,
      );
      assertEqual(
        problems.filter((p) => !p.includes("status of 403")),
        [],
        "page problems",
      );
    }),
};
