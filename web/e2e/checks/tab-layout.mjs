// Every tab at every window size of e2e/layoutTabs.json, in one page: the
// page-side layout check (e2e/layoutProbe.js, which the window test Layout
// runs in WebKitGTK) finds nothing cut off, overlapping, squashed, left to the
// engine's own look or drawn without a font. The desktop runtime shows the
// demo data and the interview service's board, as the window test's console
// does; each size's screenshot and measured layout stay in
// test-results/layout/chromium for the comparison with WebKitGTK's
// (e2e/engines.mjs).
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { kickOff, proxyTheService, startService } from "../boardService.mjs";
import { layoutTabs, probeLayout } from "../layout.mjs";
import { assert, assertEqual, isUnansweredAgentProbe, openPage, results, splashGone, web, withWebGL } from "../support.mjs";

export const chromiumLayout = join(results, "layout/chromium");

// what the console's own commands answer on a fresh start, as the window test sees them
// (its test key configured)
const SHELL_ANSWERS = {
  identity_status: { cmdcenter: true, capabilities_read: false },
  moss_live_status: { active: 0, configured: false, model: "moss-live-1.0" },
  desktop_events_stream: [{ jsonl: readFileSync(join(web, "bridge/fixtures/desktop-events.jsonl"), "utf8") }],
};

/** What the console's trust gate answers for the service it was started with on this machine. */
const localTrust = (base) => ({
  local: true,
  origin: new URL(base).origin,
  replacedAtStart: false,
  startBase: base,
  trusted: true,
  trustedOriginsFile: "/home/u/.config/orvik/trusted-origins.txt",
});

/** Polls a page expression until it is truthy (the page's policy forbids the evaluated string playwright's own wait would make). */
async function until(page, expression, what, timeout = 30_000) {
  const deadline = Date.now() + timeout;
  while (!(await page.evaluate(`Boolean(${expression})`))) {
    assert(Date.now() < deadline, `${what}: \`${expression}\` stayed false for ${timeout / 1000} s`);
    await page.waitForTimeout(100);
  }
}

const exactly = (text) => new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`);

/** One of a table entry's steps (e2e/layoutTabs.json), as a user takes it. */
async function takeStep(page, step) {
  if (step.click)
    await page
      .locator(step.click, step.text ? { hasText: exactly(step.text) } : {})
      .first()
      .click();
  else if (step.type) await page.locator(step.type).first().fill(step.text);
  else if (step.key) await page.locator(step.in).first().press(step.key);
  else if (step.size) await page.setViewportSize(step.size);
  else if (step.hover) await page.locator(step.hover).first().hover();
  else if (step.choose) await page.locator(step.choose).first().selectOption(step.value);
  else throw new Error(`a step clicks, types, presses a key, hovers, chooses or sizes the window: ${JSON.stringify(step)}`);
}

export const checks = {
  async "every tab at every window size: nothing cut off, overlapping, squashed, themed or without a glyph"(_, base) {
    rmSync(chromiumLayout, { recursive: true, force: true });
    mkdirSync(chromiumLayout, { recursive: true });
    const service = await startService();
    try {
      await kickOff(service, 2);
      await withWebGL(async (context) => {
        const { page, problems } = await openPage(context, {
          fakeShell: { config: { dataMode: "mock", apiBaseUrl: service.base }, answers: { ...SHELL_ANSWERS, api_base_trust: localTrust(service.base) } },
        });
        await proxyTheService(page, service);
        // no local agent, whatever else runs on this machine: its ports refuse, as with none started
        await page.route(/^http:\/\/127\.0\.0\.1:88(6\d|70)\//, (route) => route.abort("connectionrefused"));
        await page.goto(`${base}/`);
        await splashGone(page);
        const faults = [];
        for (const tab of layoutTabs.tabs) {
          await page.getByRole("tab", { name: tab.label, exact: true }).click();
          for (const step of tab.steps ?? []) await takeStep(page, step);
          // the pointer leaves what it clicked (the window test's clicks leave nothing hovered either), not what it was to hover
          const hovers = tab.steps?.some((step) => step.hover);
          if (tab.steps && !hovers) await page.mouse.move(0, 0);
          await until(page, tab.ready, `${tab.id} ready`);
          for (const { width, height } of tab.sizes ?? layoutTabs.sizes) {
            await page.setViewportSize({ width, height });
            const layout = await probeLayout(page, { least: tab.least ?? [] });
            const name = `${tab.id}-${width}x${height}`;
            writeFileSync(join(chromiumLayout, `${name}.json`), JSON.stringify(layout, null, 1));
            await page.screenshot({ path: join(chromiumLayout, `${name}.png`) });
            faults.push(...layout.faults.map((f) => `${name}: ${f}`));
          }
          if (hovers) await page.mouse.move(0, 0);
        }
        assert(faults.length === 0, `${faults.length} layout fault(s):\n      ${faults.join("\n      ")}`);
        assertEqual(
          problems.filter((p) => !isUnansweredAgentProbe(p)),
          [],
          "page problems",
        );
        await page.close();
      });
    } finally {
      await service.stop();
    }
  },
};
