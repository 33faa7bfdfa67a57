// The neural stage in Chromium: WebGL through SwiftShader (checked to be the
// real WebGL path, not the fall-back), pixels in the node colours, picking,
// the drop to 2D on context loss, the list, and many mounts without a leak.
import { join } from "node:path";
import { assert, assertEqual, isCompositorReadback, openPage, results, withWebGL } from "../support.mjs";

const HARNESS = "/harness/e2e/harness/neural-stage.html";

async function openStage(context, base, query = "") {
  const opened = await openPage(context);
  const warnings = [];
  opened.page.on("console", (msg) => {
    if (msg.type() === "warning") warnings.push(msg.text());
  });
  await opened.page.goto(`${base}${HARNESS}${query}`);
  await opened.page.locator(".orvn-stage[data-stage]").waitFor();
  return { ...opened, warnings };
}

const stageMode = (page) => page.locator(".orvn-stage").getAttribute("data-stage");

/** The stage canvas really holds a WebGL 2 context (asking again returns the one it has). */
const hasWebGLContext = (page) =>
  page.evaluate(() => {
    const canvas = document.querySelector('[data-testid="stage-host"] canvas');
    const gl = canvas?.getContext("webgl2");
    return !!gl && !gl.isContextLost();
  });

const renderFrames = (page) => page.evaluate(() => window.__stageHarness.stats()?.renderFrames ?? 0);

async function waitFrames(page, count) {
  const start = await renderFrames(page);
  await page.waitForFunction((target) => (window.__stageHarness.stats()?.renderFrames ?? 0) >= target, start + count, { timeout: 20000 });
}

/**
 * Finds, in a screenshot of the stage host, the pixels close to each colour;
 * gives their centre (CSS pixels inside the element) and how many there are.
 */
async function locateColours(page, colours, tolerance) {
  const host = page.getByTestId("stage-host");
  const png = await host.screenshot();
  const box = await host.boundingBox();
  const found = await page.evaluate(
    async ({ b64, colours, tolerance }) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext("2d");
      ctx.drawImage(bitmap, 0, 0);
      const { data, width, height } = ctx.getImageData(0, 0, bitmap.width, bitmap.height);
      return colours.map(({ id, rgb }) => {
        let n = 0;
        let sx = 0;
        let sy = 0;
        for (let y = 0; y < height; y++) {
          for (let x = 0; x < width; x++) {
            const i = 4 * (y * width + x);
            if (Math.max(Math.abs(data[i] - rgb[0]), Math.abs(data[i + 1] - rgb[1]), Math.abs(data[i + 2] - rgb[2])) <= tolerance) {
              n++;
              sx += x;
              sy += y;
            }
          }
        }
        return { id, pixels: n, x: n ? sx / n : -1, y: n ? sy / n : -1 };
      });
    },
    { b64: png.toString("base64"), colours, tolerance },
  );
  return found.map((f) => ({ ...f, pageX: box.x + f.x, pageY: box.y + f.y }));
}

async function hideScenery(page) {
  await page.evaluate(() => {
    window.__neuralDebug = { shell: false, decor: false };
    window.dispatchEvent(new Event("neural-debug-change"));
  });
}

export const checks = {
  async "3D stage: real WebGL, shaders without console errors, screenshot of the demo"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems, warnings } = await openStage(context, base);
      assertEqual(await stageMode(page), "webgl", "stage mode");
      assert(await hasWebGLContext(page), "the stage canvas holds no live WebGL 2 context");
      assertEqual(
        await page
          .getByTestId("stage-stats")
          .textContent()
          .then((t) => t.startsWith("WebGL 渲染 · ")),
        true,
        "stats line",
      );
      await waitFrames(page, 30);
      await page.waitForFunction(() => window.__stageHarness.stats()?.consumed > 0, null, { timeout: 10000 });
      await page.screenshot({ path: join(results, "neural-stage-3d.png") });
      assertEqual(problems, [], "console errors (shader compile or link errors land here)");
      assertEqual(
        warnings.filter((w) => /THREE|WebGL|GL_/.test(w) && !isCompositorReadback(w)),
        [],
        "WebGL or three.js warnings",
      );
      await page.close();
    });
  },

  async "3D stage: nodes drawn in their colours, a click picks the node under it"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems } = await openStage(context, base, "?data=palette&bare&motion=off");
      assertEqual(await stageMode(page), "webgl", "stage mode");
      // with motion off the stage stands still: the change draws one frame
      const drawn = await renderFrames(page);
      await hideScenery(page);
      await page.waitForFunction((n) => (window.__stageHarness.stats()?.renderFrames ?? 0) > n, drawn, { timeout: 20000 });
      const colours = await page.evaluate(() => window.__stageHarness.colours);
      const spots = await locateColours(page, colours, 30);
      for (const spot of spots) assert(spot.pixels >= 2, `node ${spot.id} not drawn in its colour: ${JSON.stringify(spot)}`);
      for (const spot of spots) {
        await page.mouse.click(spot.pageX, spot.pageY);
        const last = await page.evaluate(() => window.__stageHarness.picks.at(-1));
        assertEqual(last, { kind: "node", id: spot.id }, `pick at the pixels of ${spot.id}`);
      }
      const before = await page.evaluate(() => window.__stageHarness.picks.length);
      const box = await page.getByTestId("stage-host").boundingBox();
      await page.mouse.click(box.x + 8, box.y + box.height - 8);
      assertEqual(await page.evaluate(() => window.__stageHarness.picks.length), before, "a click on empty space picks nothing");
      await page.screenshot({ path: join(results, "neural-stage-3d-palette.png") });
      assertEqual(problems, [], "console errors");
      await page.close();
    });
  },

  async "3D stage: a lost context drops to 2D, which keeps drawing and picking"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems } = await openStage(context, base, "?data=palette&bare");
      await waitFrames(page, 5);
      await page.evaluate(() => document.querySelector('[data-testid="stage-host"] canvas').getContext("webgl2").getExtension("WEBGL_lose_context").loseContext());
      await page.locator('.orvn-stage[data-stage="canvas2d"]').waitFor();
      assertEqual(await page.locator('.orvn-stage-notice[role="status"]').textContent(), "WebGL 上下文丢失，已切换到 2D 降级渲染（功能完整保留）", "notice");
      assertEqual(await page.evaluate(() => window.__stageHarness.modes), ["webgl", "canvas2d"], "modes reported");
      assertEqual(await page.locator('[data-testid="stage-host"] canvas').count(), 1, "canvases in the host");
      await page.waitForTimeout(200);
      const colours = await page.evaluate(() => window.__stageHarness.colours);
      const spots = await locateColours(page, colours, 4);
      for (const spot of spots) assert(spot.pixels >= 10, `node ${spot.id} not drawn in 2D: ${JSON.stringify(spot)}`);
      await page.mouse.click(spots[0].pageX, spots[0].pageY);
      assertEqual(await page.evaluate(() => window.__stageHarness.picks.at(-1)), { kind: "node", id: spots[0].id }, "pick in 2D");
      assertEqual(problems, [], "console errors");
      await page.close();
    });
    const { page, problems } = await openStage(_context, base, "?force=canvas2d");
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(results, "neural-stage-2d.png") });
    assertEqual(problems, [], "console errors");
    await page.close();
  },

  async "3D stage: restored after a loss, the stage is 3D again: it draws and picks, and one context is live"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems } = await openStage(context, base, "?data=palette&bare&motion=off");
      // with motion off the stage stands still once it has drawn
      await page.waitForFunction(() => (window.__stageHarness.stats()?.renderFrames ?? 0) > 0, null, { timeout: 20000 });
      // the extension is taken while the context lives: a lost context offers none
      await page.evaluate(() => {
        const gl = document.querySelector('[data-testid="stage-host"] canvas').getContext("webgl2");
        window.__lost = { gl, extension: gl.getExtension("WEBGL_lose_context") };
        window.__lost.extension.loseContext();
      });
      await page.locator('.orvn-stage[data-stage="canvas2d"]').waitFor();
      await page.evaluate(() => window.__lost.extension.restoreContext());
      await page.locator('.orvn-stage[data-stage="webgl"]').waitFor();
      assertEqual(await page.evaluate(() => window.__stageHarness.modes), ["webgl", "canvas2d", "webgl"], "modes reported");
      assertEqual(await page.locator(".orvn-stage-notice").count(), 0, "notice once restored");
      assertEqual(await page.locator('[data-testid="stage-host"] canvas').count(), 1, "canvases in the host");
      assert(await hasWebGLContext(page), "the restored stage holds no live WebGL 2 context");
      assert(await page.evaluate(() => window.__lost.gl.isContextLost()), "the lost canvas kept the context it was given back");
      const drawn = await renderFrames(page);
      await hideScenery(page);
      await page.waitForFunction((n) => (window.__stageHarness.stats()?.renderFrames ?? 0) > n, drawn, { timeout: 20000 });
      const colours = await page.evaluate(() => window.__stageHarness.colours);
      const spots = await locateColours(page, colours, 30);
      for (const spot of spots) assert(spot.pixels >= 2, `node ${spot.id} not drawn in its colour once restored: ${JSON.stringify(spot)}`);
      await page.mouse.click(spots[0].pageX, spots[0].pageY);
      assertEqual(await page.evaluate(() => window.__stageHarness.picks.at(-1)), { kind: "node", id: spots[0].id }, "pick once restored");
      assertEqual(problems, [], "console errors");
      await page.close();
    });
  },

  async "list fall-back: rows that pick"(context, base) {
    const { page, problems } = await openStage(context, base, "?force=list");
    assertEqual(await stageMode(page), "list", "stage mode");
    await page.locator(".orvn-list-row").first().waitFor();
    const rows = page.locator(".orvn-list-row");
    const count = await rows.count();
    assert(count > 5 && count <= 300, `rows: ${count}`);
    await rows.nth(2).click();
    await rows.nth(3).focus();
    await page.keyboard.press("Enter");
    const picks = await page.evaluate(() => window.__stageHarness.picks.map((p) => p.kind));
    assertEqual(picks, ["node", "node"], "picks from the list");
    assert(await rows.nth(3).evaluate((el) => el.classList.contains("on")), "picked row marked");
    await page.screenshot({ path: join(results, "neural-stage-list.png") });
    assertEqual(problems, [], "console errors");
    await page.close();
  },

  async "3D stage: 30 mounts and unmounts leave no context behind"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems, warnings } = await openStage(context, base);
      for (let i = 0; i < 30; i++) {
        await page.evaluate(() => window.__stageHarness.unmount());
        await page.locator(".orvn-stage").waitFor({ state: "detached" });
        await page.evaluate(() => window.__stageHarness.mount());
        await page.locator('.orvn-stage[data-stage="webgl"]').waitFor();
        await waitFrames(page, 2);
      }
      assertEqual(
        warnings.filter((w) => /context/i.test(w)),
        [],
        "context warnings",
      );
      assertEqual(await page.locator("canvas").count(), 1, "canvases in the page");
      assert(await hasWebGLContext(page), "the last mount has no live WebGL context");
      assertEqual(problems, [], "console errors");
      await page.close();
    });
  },

  async "3D stage: stress query with its clamp shown, drawing paused while minimised"(_context, base) {
    await withWebGL(async (context) => {
      const { page, problems } = await openStage(context, base, "?stress=400&benchNodes=10000&benchEdges=20000");
      const banner = page.getByTestId("stress-banner");
      await banner.waitFor();
      assertEqual(
        await banner.textContent(),
        "⚠ 合成压力注入中：400 事件/秒 · 合成业务拓扑 4096 节点/8192 边（请求 10000 节点/20000 边，已按渲染上限截取）（基准数据，非业务）",
        "banner",
      );
      await page.waitForFunction(() => window.__neuralPerf?.stressInjected > 0, null, { timeout: 15000 });
      const stats = await page.evaluate(() => window.__stageHarness.stats());
      assertEqual([stats.nodes, stats.edges <= 8192, stats.stressRate], [4096, true, 400], "synthetic graph and rate");

      await page.evaluate(() => window.dispatchEvent(new CustomEvent("orvik:native-minimize", { detail: { minimized: true } })));
      const frozen = await renderFrames(page);
      await page.waitForTimeout(500);
      assertEqual(await renderFrames(page), frozen, "frames drawn while minimised");
      await page.evaluate(() => {
        for (let i = 0; i < 20; i++) window.dispatchEvent(new CustomEvent("orvik:native-minimize", { detail: { minimized: false } }));
      });
      await waitFrames(page, 5);
      await page.screenshot({ path: join(results, "neural-stage-stress.png") });
      assertEqual(problems, [], "console errors");
      await page.close();
    });
  },
};
