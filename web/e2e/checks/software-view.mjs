// Chromium with software WebGL (SwiftShader) gets the 3D views made for a
// software renderer: the diagnostic page names the renderer and the quality
// chosen for it, the neural stage starts in its low quality (no decorative
// field) and every 3D view draws without multisampling, at a pixel ratio of
// at most 1, on a screen of pixel ratio 2; the war room's tour asks for no
// more animation frames than it draws at the software tour rate.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { assert, assertEqual, isUnansweredAgentProbe, launchContext, openPage, splashGone, web } from "../support.mjs";

const restProbe = readFileSync(join(web, "e2e/restProbe.js"), "utf8");
// the software tier's tour rate (lib/render/drawingQuality.ts)
const TOUR_FPS = 15;

/** The drawing buffer of the first canvas `selector` finds: its multisampling and pixels per CSS pixel. */
const canvasDrawing = (page, selector) =>
  page
    .locator(selector)
    .first()
    .evaluate((canvas) => {
      const gl = canvas.getContext("webgl2");
      return { antialias: gl.getContextAttributes().antialias, ratio: canvas.width / canvas.clientWidth };
    });

// tab label, what shows its 3D view drawing, its canvas
const VIEWS = [
  ["神经星环", ".orvn-stage[data-stage=webgl]", ".orvn-stage canvas"],
  ["作战室", ".warroom-stage > canvas", ".warroom-stage > canvas"],
  ["需求访谈", "[data-testid=iv-stage][data-stage=ready]", "[data-testid=iv-stage] canvas"],
];

export const checks = {
  async "software WebGL: the diagnostic page names the renderer and its quality, and every 3D view draws the software view"(_, base) {
    const { context, close } = await launchContext({ webgl: true, deviceScaleFactor: 2 });
    try {
      const { page, problems } = await openPage(context);
      await page.goto(`${base}/#diag`);
      const said = await page.locator("#diag-render").textContent();
      assert(/^WebGL 渲染器: .*SwiftShader/.test(said), `the renderer named: ${said}`);
      assert(said.includes("3D 画质: 软件渲染"), `the quality named: ${said}`);

      await page.goto(`${base}/`);
      await splashGone(page);
      await page.locator(".orvd-modebar button", { hasText: "Mock" }).click();
      await page.getByTestId("stage-stats").filter({ hasText: "WebGL 渲染" }).waitFor();
      // chosen from the renderer's name, before any frame rate was seen
      assertEqual(
        await page.getByTestId("neural-view").evaluate((el) => [...el.classList].filter((c) => c.startsWith("orvn-quality-"))),
        ["orvn-quality-low"],
        "the neural stage's quality",
      );
      for (const [label, drawing, canvas] of VIEWS) {
        await page.getByRole("tab", { name: label }).click();
        await page.locator(drawing).first().waitFor({ timeout: 60_000 });
        const drawn = await canvasDrawing(page, canvas);
        assertEqual(drawn.antialias, false, `${label}: multisampling`);
        assert(drawn.ratio <= 1, `${label}: drawn at ${drawn.ratio} pixels per CSS pixel`);
      }
      // the room and its HUD's frame-rate meter each at the tour rate: two grids at most, never every refresh
      // (on a busy machine the two fall apart; a grid has a point at each end of the watch at most,
      // and a change the room shows may ask for one frame of its own)
      await page.getByRole("tab", { name: "作战室" }).click();
      await page.locator(".whud").waitFor();
      const asked = await page.evaluate(`(${restProbe})({ settleMs: 0 })`);
      assert(
        // on a busy machine a late timer now and then costs a refresh more: 97 were asked for a bound of 94
        asked.frames <= 1.1 * 2 * (Math.ceil(TOUR_FPS * asked.seconds) + 1) + 2,
        `war room: ${asked.frames} animation frames asked for in ${asked.seconds.toFixed(2)} s (drawing at most ${TOUR_FPS} a second)`,
      );
      await page.close();
      // the preview sends the interview's routes to a development proxy this static server does not have
      assertEqual(
        problems.filter((p) => !isUnansweredAgentProbe(p) && !p.includes("/iv-api/")),
        [],
        "policy violations or script errors",
      );
    } finally {
      await close();
    }
  },
};
