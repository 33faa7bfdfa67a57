// Tabs at rest in the browser preview with software WebGL: once what ends by
// itself has ended, no CSS animation runs and the page asks for no animation
// frame, but for a breathing avatar at its low rate (e2e/restProbe.js over
// e2e/restingTabs.json, which the window test Resting runs in WebKitGTK).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { previewWithInterviewService } from "../interviewService.mjs";
import { assert, assertEqual, isUnansweredAgentProbe, openPage, splashGone, web } from "../support.mjs";

const probe = readFileSync(join(web, "e2e/restProbe.js"), "utf8");

const { tabs: RESTING } = JSON.parse(readFileSync(join(web, "e2e/restingTabs.json"), "utf8"));

export const checks = {
  async "a resting tab runs no CSS animation and asks for no animation frame"() {
    // the interview tab's voices come through the preview's /iv-api from the project's own service
    const { base, context, close } = await previewWithInterviewService();
    try {
      const { page, problems } = await openPage(context);
      await page.goto(`${base}/`);
      await splashGone(page);
      for (const { label, ready, mostPerSecond } of RESTING) {
        await page.getByRole("tab", { name: label }).click();
        await page.locator(ready).first().waitFor({ timeout: 60_000 });
        const rest = await page.evaluate(`(${probe})({})`);
        assertEqual(rest.animations, [], `${label}: animations running at rest`);
        assert(
          rest.frames <= mostPerSecond * rest.seconds,
          `${label}: ${rest.frames} animation frames asked for in ${rest.seconds.toFixed(2)} s at rest (at most ${mostPerSecond} a second)`,
        );
      }
      await page.close();
      assertEqual(
        problems.filter((p) => !isUnansweredAgentProbe(p)),
        [],
        "policy violations or script errors",
      );
    } finally {
      await close();
    }
  },
};
