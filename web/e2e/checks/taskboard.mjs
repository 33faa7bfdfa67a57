// The task board against the real interview service: a project kicked off
// from a finished interview and moved on a few steps; the board's columns,
// team, chat and trail filled; a member given a voice, the project paused and
// resumed, a delivered file opened. The desktop runtime's `cao_api` and
// `interview_api` are handed to the service here as the console's proxy hands
// them (the route appended to the base, the key in X-API-Key); in the browser
// preview the voices go through the page's "/iv-api" prefix and the board
// shows the mock's OFFLINE way out.
import { join } from "node:path";
import { kickOff, proxyTheService, startService } from "../boardService.mjs";
import { assert, assertEqual, openPage, results, splashGone } from "../support.mjs";

async function openBoard(page, base) {
  await page.goto(base + "/");
  await page.locator(".orvd-app").waitFor();
  await splashGone(page);
  await page.getByRole("tab", { name: "CAO 任务" }).click();
  await page.getByTestId("cao-tab").waitFor();
}

const count = async (page, status) => Number((await page.getByTestId(`cao-col-${status}`).locator(".cao-column-head .cao-faint").textContent()) ?? "0");

export const checks = {
  "desktop runtime: columns filled from the service, a voice set, paused and resumed, a file opened": async (context, base) => {
    const service = await startService();
    const { page, problems } = await openPage(context, { fakeShell: true });
    try {
      const project = await kickOff(service, 2);
      await proxyTheService(page, service);
      await openBoard(page, base);
      await page.getByTestId("cao-columns").waitFor();
      assert((await count(page, "done")) >= 1, "tasks delivered");
      assert((await count(page, "running")) >= 1, "tasks under way");
      assert((await count(page, "queued")) >= 1, "tasks waiting");
      await page.getByTestId("cao-messages").waitFor();
      await page.getByTestId("cao-evidence").getByText("立项").first().waitFor();

      // a member's voice: the first voice the service offers
      const detail = await service.call("GET", `/api/v1/cao/projects/${project}`);
      const member = detail.members[0];
      const { voices } = await service.call("GET", "/api/v1/interview/voices");
      const voice = voices.find((v) => v.status !== "rejected");
      await page.getByTestId(`cao-voice-${member.id}`).selectOption(voice.voice_id);
      await page.waitForFunction(
        ([id, v]) => document.querySelector(`[data-testid="cao-voice-${id}"]`)?.value === v && !document.querySelector(`[data-testid="cao-voice-${id}"]`)?.disabled,
        [member.id, voice.voice_id],
      );
      const after = await service.call("GET", `/api/v1/cao/projects/${project}`);
      assertEqual(after.members[0].voice_id, voice.voice_id, "the voice the service keeps");

      await page.getByTestId("cao-pause-btn").click();
      await page.getByTestId("cao-resume-btn").waitFor();
      assertEqual((await service.call("GET", `/api/v1/cao/projects/${project}`)).project.status, "paused", "paused on the service");
      await page.getByTestId("cao-resume-btn").click();
      await page.getByTestId("cao-pause-btn").waitFor();

      // the smallest window: the file opens where the link was clicked, in sight without scrolling
      await page.setViewportSize({ width: 1024, height: 700 });
      await page.getByTestId("cao-file-1-0").click();
      await page.getByTestId("cao-file-view").waitFor();
      assert(((await page.getByTestId("cao-file-view").textContent()) ?? "").length > 20, "the file's content");
      const opened = await page.getByTestId("cao-file-view").evaluate((view) => {
        const board = view.closest(".cao-board").getBoundingClientRect();
        const head = view.querySelector(".cao-view-head").getBoundingClientRect();
        return { sight: head.top >= board.top && head.bottom <= board.bottom, afterBoard: view.previousElementSibling?.querySelector("[data-testid=cao-columns]") !== null };
      });
      assertEqual(opened, { sight: true, afterBoard: true }, "the file view: in sight, right under the board of the link");
      await page.screenshot({ path: join(results, "taskboard-file.png") });
      // the tasks move on while the file is open: its 下载 stays where the pointer is
      const download = () => page.getByTestId("cao-file-download").boundingBox();
      const first = await download();
      for (let step = 0; step < 3; step++) {
        const done = await count(page, "done");
        await service.call("POST", `/api/v1/cao/projects/${project}/advance`, { steps: 1 });
        await page.waitForFunction((n) => Number(document.querySelector("[data-testid=cao-col-done] .cao-column-head .cao-faint")?.textContent) > n, done, {
          timeout: 20000,
        });
        assertEqual(await download(), first, `下载 after the board moved on ${step + 1} step(s)`);
      }
      // and Esc closes the view, as every popover
      await page.keyboard.press("Escape");
      await page.getByTestId("cao-file-view").waitFor({ state: "detached" });
      await page.screenshot({ path: join(results, "taskboard-file-moved-on.png") });
      await page.setViewportSize({ width: 1440, height: 900 });

      const writes = await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.command === "cao_api" && c.args.method === "POST").map((c) => c.args.path));
      assertEqual(writes, [`/projects/${project}/members/${member.id}/voice`, `/projects/${project}/pause`, `/projects/${project}/resume`], "the writes");
      assertEqual(problems, [], "page problems");
    } finally {
      await page.close();
      await service.stop();
    }
  },

  "browser preview: the board shows the mock's OFFLINE text with its way out": async (context, base) => {
    const service = await startService();
    const { page, problems } = await openPage(context);
    try {
      // the preview's "/iv-api" prefix is a development proxy to the service
      await page.route("**/iv-api/**", async (route) => {
        const url = new URL(route.request().url());
        const reply = await fetch(service.base + "/api/v1/interview" + url.pathname.slice("/iv-api".length), { headers: { "X-API-Key": service.key } });
        await route.fulfill({ status: reply.status, body: await reply.text(), contentType: "application/json" });
      });
      await openBoard(page, base);
      await page.getByTestId("cao-error").waitFor();
      const text = (await page.getByTestId("cao-error").textContent()) ?? "";
      assert(text.includes("OFFLINE: 浏览器预览无 CAO 数据") && text.includes("本页每 5 秒自动重试"), `error box: ${text}`);
      await page.screenshot({ path: join(results, "taskboard-preview.png") });
      assertEqual(problems, [], "page problems");
    } finally {
      await page.close();
      await service.stop();
    }
  },
};
