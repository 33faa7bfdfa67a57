// The war room in chromium with software WebGL: every mode drawn and
// animating, GPU contexts given back on every switch, nothing drawn or ticking
// while hidden or after leaving, both runtimes, no WebGL, the music live and
// rendered offline, and the layout at the window sizes that change it.
import { join } from "node:path";
import { assertApart, assertClickable, assertInside, assertNoHorizontalOverflow, atSizes, aroundBreakpoints, layoutOf, layoutsOf } from "../layout.mjs";
import { afterCollection, grewWithin, trackWebGL } from "../memory.mjs";
import { assert, assertEqual, launchContext, openPage, results, splashGone } from "../support.mjs";

const MODES = [
  ["flat", "立体组织", "🏛️", "3D"],
  ["ring", "神经星环", "🪐", "3D"],
  ["neural", "神经星云", "🧠", "3D"],
  ["forge", "视界熔炉", "🔥", "3D"],
  ["nebula", "星云粒子", "🌌", "3D"],
  ["orbit", "轨道星系", "🌐", "3D"],
  ["grid", "光网", "🔷", "3D"],
  ["ion", "离子回路", "⚡", "2D"],
  ["radar", "雷达扫描", "📡", "2D"],
  ["matrix", "矩阵雨", "💠", "2D"],
  ["hive", "蜂巢网格", "⬡", "2D"],
  ["waterfall", "数据瀑布", "🌊", "2D"],
];
const NOTE = "远程生产数据源接入中（当前展示 Mock 演示流）";
const NO_WEBGL = "当前环境不支持 3D 渲染（WebGL 不可用），请切换到 2D 模式（离子回路/雷达/矩阵雨/蜂巢/瀑布）";
const STAGE_CANVAS = ".warroom-stage > canvas";

/**
 * A browser with WebGL through SwiftShader, and audio that may start without
 * a click. Software rendering is slow: checks that need no particular size
 * draw in a smaller window.
 */
async function withBrowser(run, viewport = { width: 1440, height: 900 }) {
  const { context, close } = await launchContext({ webgl: true, args: ["--autoplay-policy=no-user-gesture-required"], viewport });
  try {
    await run(context);
  } finally {
    await close();
  }
}

/**
 * Counts, from before any page script runs: animation frames asked for,
 * live intervals, and visibility and resize listeners; and lets a check
 * pretend the document is hidden (`window.__pretendHidden(true)`).
 */
function instrument() {
  const w = window;
  const live = new Set();
  w.__meter = { frames: 0, intervals: () => live.size, listeners: { visibilitychange: 0, resize: 0 } };
  const raf = w.requestAnimationFrame.bind(w);
  w.requestAnimationFrame = (cb) => {
    w.__meter.frames++;
    return raf(cb);
  };
  const setI = w.setInterval.bind(w);
  const clearI = w.clearInterval.bind(w);
  w.setInterval = (...args) => {
    const id = setI(...args);
    live.add(id);
    return id;
  };
  w.clearInterval = (id) => {
    live.delete(id);
    clearI(id);
  };
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  const counted = (target, type) => (target === w || target === document) && type in w.__meter.listeners;
  EventTarget.prototype.addEventListener = function (type, ...rest) {
    if (counted(this, type)) w.__meter.listeners[type]++;
    return add.call(this, type, ...rest);
  };
  EventTarget.prototype.removeEventListener = function (type, ...rest) {
    if (counted(this, type)) w.__meter.listeners[type]--;
    return remove.call(this, type, ...rest);
  };
  let hidden = false;
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  w.__pretendHidden = (on) => {
    hidden = on;
    document.dispatchEvent(new Event("visibilitychange"));
  };
}

/** Collects what the browser says about WebGL contexts (driver performance notes aside). */
function watchContexts(page) {
  const said = [];
  page.on("console", (msg) => {
    const text = msg.text();
    if (/webgl|context/i.test(text) && !/GPU stall due to ReadPixels/.test(text)) said.push(`${msg.type()}: ${text}`);
  });
  return said;
}

async function openWarRoom(context, base, { fakeShell = false, storage, initScripts = [], afterSplash = false } = {}) {
  const { page, problems } = await openPage(context, { fakeShell });
  await page.addInitScript(instrument);
  for (const script of initScripts) await page.addInitScript(script);
  if (storage) await page.addInitScript((entries) => Object.entries(entries).forEach(([k, v]) => localStorage.setItem(k, v)), storage);
  const contextNotes = watchContexts(page);
  await page.goto(`${base}/`);
  // the start-up splash is not under test: out of sight at once, or gone when its frames would count
  if (afterSplash) await splashGone(page);
  else await page.addStyleTag({ content: ".orvd-splash { display: none !important; }" });
  await page.getByRole("tab", { name: "作战室" }).click();
  const callsBefore = await page.evaluate(() => window.__fakeShell?.calls.length ?? 0);
  await page.locator(".warroom").waitFor();
  return { page, problems, contextNotes, callsBefore };
}

/** The page said nothing about WebGL contexts and hit no policy or script error; closes it. */
async function finish({ page, problems, contextNotes = [] }, what = "") {
  assertEqual(contextNotes, [], `WebGL context messages${what}`);
  assertEqual(problems, [], `policy violations or script errors${what}`);
  await page.close();
}

const modeButton = (page, name) => page.locator(".warroom-mode", { hasText: name });

async function selectMode(page, name) {
  await modeButton(page, name).click();
  await page.locator(".warroom-mode.on", { hasText: name }).waitFor();
}

/** Waits until the running 3D host has drawn `n` more frames. */
async function framesDrawn(page, n = 2) {
  const start = await page.$eval(STAGE_CANVAS, (c) => c.__scene3d?.inspect().frames ?? 0);
  await page.waitForFunction(([selector, target]) => (document.querySelector(selector)?.__scene3d?.inspect().frames ?? 0) >= target, [STAGE_CANVAS, start + n], { timeout: 60000 });
}

/** Figures of a PNG decoded in the page: lit share, colour variety, pixels near given colours, a hash. */
async function pixelFigures(page, png, near = []) {
  return page.evaluate(
    async ([b64, targets]) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const g = canvas.getContext("2d");
      g.drawImage(bitmap, 0, 0);
      const data = g.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const rgb = targets.map((hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)));
      const counts = targets.map(() => 0);
      const buckets = new Set();
      let lit = 0;
      let hash = 0;
      for (let i = 0; i < data.length; i += 4) {
        const [r, gr, b] = [data[i], data[i + 1], data[i + 2]];
        hash = (hash * 31 + r + gr * 7 + b * 13) >>> 0;
        if (Math.max(r, gr, b) >= 70) {
          lit++;
          buckets.add(((r >> 4) << 8) | ((gr >> 4) << 4) | (b >> 4));
        }
        rgb.forEach(([tr, tg, tb], k) => {
          if (Math.abs(r - tr) + Math.abs(gr - tg) + Math.abs(b - tb) < 60) counts[k]++;
        });
      }
      return { lit: lit / (data.length / 4), colours: buckets.size, near: counts, hash };
    },
    [png.toString("base64"), near],
  );
}

/** The canvas alone: the overlays are hidden for the shot. */
async function canvasShot(page) {
  const style = await page.addStyleTag({ content: ".whud, .wmusic, .warroom-hint, .warroom-note, .warroom-tip { visibility: hidden !important; }" });
  try {
    return await page.locator(STAGE_CANVAS).screenshot();
  } finally {
    await style.evaluate((el) => el.remove());
  }
}

async function webglInUse(page) {
  return page.$eval(STAGE_CANVAS, (c) => {
    const gl = c.getContext("webgl2");
    const info = gl?.getExtension("WEBGL_debug_renderer_info");
    return { webgl2: gl instanceof WebGL2RenderingContext && !gl.isContextLost(), renderer: info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "" };
  });
}

const hold = (page, ms) => page.waitForTimeout(ms);

export const checks = {
  async "every mode is drawn, animates and shows its HUD; the screenshots are kept"(_, base) {
    await withBrowser(
      async (context) => {
        const { page, problems, contextNotes } = await openWarRoom(context, base);
        await page.locator(".whud").waitFor();
        assertEqual(
          await page.locator(".warroom-mode").allTextContents(),
          MODES.map(([, name, icon, dim]) => `${icon} ${name} ${dim}`),
          "mode bar",
        );
        for (const [key, name, icon, dim] of MODES) {
          await selectMode(page, name);
          if (dim === "3D") {
            await page.waitForFunction((s) => document.querySelector(s)?.__scene3d !== undefined, STAGE_CANVAS);
            const gl = await webglInUse(page);
            assert(gl.webgl2 && /SwiftShader/i.test(gl.renderer), `${key}: WebGL 2 is not in use (${gl.renderer})`);
            await framesDrawn(page, 2);
            await page.locator(".warroom-tip").waitFor();
          } else {
            await hold(page, 1200);
            assertEqual(await page.locator(".warroom-tip").count(), 0, `${key}: the 3D tip in a 2D mode`);
          }
          assertEqual(await page.locator(".warroom-mode-title").textContent(), `${icon} ${name}（${dim}）`, `${key}: legend title`);
          assert((await page.locator(".whud-title em").textContent()) !== "", `${key}: HUD title`);
          await page.locator(".warroom-stage").screenshot({ path: join(results, `warroom-${key}.png`) });
          const first = await pixelFigures(page, await canvasShot(page), ["#58a6ff"]);
          assert(first.lit > 0.004, `${key}: only ${(first.lit * 100).toFixed(2)} % of the canvas is lit`);
          assert(first.colours >= 12, `${key}: only ${first.colours} colours drawn`);
          if (dim === "2D") assert(first.near[0] > 20, `${key}: no running node drawn in its colour`);
          // a 3D scene has shown it moves by drawing frames; a painter must change its pixels
          if (dim === "2D") {
            await hold(page, 400);
            const later = await pixelFigures(page, await canvasShot(page));
            assert(later.hash !== first.hash, `${key}: the picture does not move`);
          }
        }
        await finish({ page, problems, contextNotes });
      },
      { width: 1024, height: 640 },
    );
  },

  async "a lost context stops the mode and says so; restored, the mode is built again and draws"(_, base) {
    await withBrowser(
      async (context) => {
        const { page, problems, contextNotes } = await openWarRoom(context, base);
        await page.locator(".whud").waitFor();
        await framesDrawn(page, 2);
        // the extension is taken while the context lives: a lost context offers none
        await page.$eval(STAGE_CANVAS, (c) => {
          window.__lost = { host: c.__scene3d, extension: c.getContext("webgl2").getExtension("WEBGL_lose_context") };
          window.__lost.extension.loseContext();
        });
        await page.locator(".warroom-hint", { hasText: NO_WEBGL }).waitFor();
        const lost = await page.$eval(STAGE_CANVAS, (c) => ({ host: c.__scene3d !== undefined, disposed: window.__lost.host.inspect().disposed }));
        assertEqual(lost, { host: false, disposed: true }, "the host after the loss");
        assertEqual(await page.locator(".whud").count(), 0, "HUD while the context is lost");

        await page.evaluate(() => window.__lost.extension.restoreContext());
        await page.waitForFunction((s) => document.querySelector(s)?.__scene3d !== undefined, STAGE_CANVAS);
        assert(await page.$eval(STAGE_CANVAS, (c) => c.__scene3d !== window.__lost.host), "the old host came back instead of a new one");
        await framesDrawn(page, 2);
        await page.locator(".whud").waitFor();
        assertEqual(await page.locator(".warroom-hint").count(), 0, "hint once restored");
        const figures = await pixelFigures(page, await canvasShot(page));
        assert(figures.lit > 0.004 && figures.colours >= 12, `the restored mode draws little: ${JSON.stringify(figures)}`);
        assertEqual(await page.locator(STAGE_CANVAS).count(), 1, "canvases on the stage");
        // three.js notes the loss it was told of; nothing else is said
        await finish({ page, problems, contextNotes: contextNotes.filter((note) => !/Context Lost\.$/.test(note)) });
      },
      { width: 800, height: 560 },
    );
  },

  async "thirty mode switches give every WebGL context back"(_, base) {
    await withBrowser(
      async (context) => {
        const { page, problems, contextNotes } = await openWarRoom(context, base);
        await page.locator(".whud").waitFor();
        await page.evaluate(() => (window.__oldHosts = []));
        const cycle = ["神经星环", "神经星云", "视界熔炉", "雷达扫描", "星云粒子", "轨道星系", "光网", "立体组织"];
        // every switch builds a context; every fifth host also draws, so its GPU memory is really taken
        for (let i = 0; i < 30; i++) {
          await page.$eval(STAGE_CANVAS, (c) => c.__scene3d && window.__oldHosts.push({ canvas: c, host: c.__scene3d }));
          const name = cycle[i % cycle.length];
          await selectMode(page, name);
          if (name === "雷达扫描") continue;
          await page.waitForFunction((s) => document.querySelector(s)?.__scene3d !== undefined, STAGE_CANVAS);
          if (i % 5 === 0) await framesDrawn(page, 1);
        }
        const old = await page.evaluate(() =>
          window.__oldHosts.map(({ canvas, host }) => ({ connected: canvas.isConnected, lost: canvas.getContext("webgl2")?.isContextLost() ?? true, ...host.inspect() })),
        );
        assert(old.length >= 25, `only ${old.length} hosts were replaced`);
        assert(old.filter((h) => h.frames > 0).length >= 5, "too few replaced hosts had drawn");
        for (const [i, h] of old.entries()) {
          assert(!h.connected, `host ${i}: its canvas is still in the page`);
          assert(h.disposed && h.lost, `host ${i}: context not given back (disposed ${h.disposed}, lost ${h.lost})`);
          assertEqual([h.geometries, h.textures], [0, 0], `host ${i}: GPU geometries and textures left`);
        }
        assertEqual(await page.locator(STAGE_CANVAS).count(), 1, "canvases on the stage");
        await framesDrawn(page, 1); // the last one still draws
        await finish({ page, problems, contextNotes });
      },
      { width: 640, height: 400 },
    );
  },

  async "thirty mode switches leave no old host reachable: contexts, listeners, heap"(_, base) {
    await withBrowser(
      async (context) => {
        const { page, problems, contextNotes } = await openWarRoom(context, base, { initScripts: [trackWebGL] });
        await page.locator(".whud").waitFor();
        const cycle = ["神经星环", "神经星云", "视界熔炉", "雷达扫描", "星云粒子", "轨道星系", "光网", "立体组织"];
        const switchTo = async (i) => {
          const name = cycle[i % cycle.length];
          await selectMode(page, name);
          if (name !== "雷达扫描") await framesDrawn(page, 1);
        };
        // the first round compiles and caches what every later one reuses
        for (let i = 0; i < cycle.length; i++) await switchTo(i);
        const from = await afterCollection(page);
        for (let i = cycle.length; i < 30 + cycle.length; i++) await switchTo(i);
        const to = await afterCollection(page);
        // the running host's, and the one before it may still be in a frame callback the collection could not end
        assert(to.contexts <= 2, `${to.contexts} WebGL contexts still reachable after thirty switches`);
        assertEqual(grewWithin(from, to, { listeners: 4, heapMiB: 3 }), [], "what thirty switches left after collection");
        await finish({ page, problems, contextNotes });
      },
      { width: 640, height: 400 },
    );
  },

  async "nothing is drawn while hidden or after leaving; timers and listeners are given back"(_, base) {
    await withBrowser(async (context) => {
      const { page, problems } = await openWarRoom(context, base, { afterSplash: true });
      // the settings tab keeps no timer or listener of its own, so the counts there are the shell's
      await page.getByRole("tab", { name: "桌面能力" }).click();
      await hold(page, 300);
      const baseline = await page.evaluate(() => ({ intervals: window.__meter.intervals(), ...window.__meter.listeners }));
      await page.getByRole("tab", { name: "作战室" }).click();
      await page.locator(".whud").waitFor();
      const meter = () => page.evaluate(() => ({ frames: window.__meter.frames, intervals: window.__meter.intervals(), ...window.__meter.listeners }));

      for (const mode of ["光网", "雷达扫描"]) {
        await selectMode(page, mode);
        if (mode === "光网") await framesDrawn(page, 2);
        await page.evaluate(() => window.__pretendHidden(true));
        await hold(page, 150); // a frame already asked for may still run
        const hiddenFrom = await meter();
        const hostFrom = await page.$eval(STAGE_CANVAS, (c) => c.__scene3d?.inspect().frames ?? 0);
        await hold(page, 1500);
        const hiddenTo = await meter();
        assertEqual(hiddenTo.frames - hiddenFrom.frames, 0, `${mode}: animation frames asked for while hidden`);
        assertEqual(await page.$eval(STAGE_CANVAS, (c) => c.__scene3d?.inspect().frames ?? 0), hostFrom, `${mode}: scene frames while hidden`);
        await page.evaluate(() => window.__pretendHidden(false));
        await page.waitForFunction((n) => window.__meter.frames > n + 3, hiddenTo.frames);
      }

      await selectMode(page, "光网");
      await framesDrawn(page, 1);
      const canvas = await page.$(STAGE_CANVAS);
      await page.getByRole("tab", { name: "桌面能力" }).click();
      await hold(page, 300);
      const left = await meter();
      await hold(page, 1000);
      const after = await meter();
      assertEqual(after.frames - left.frames, 0, "animation frames after leaving the war room");
      assertEqual({ intervals: after.intervals, visibilitychange: after.visibilitychange, resize: after.resize }, baseline, "intervals and listeners after leaving");
      assert(await canvas.evaluate((c) => c.getContext("webgl2")?.isContextLost() ?? true), "the 3D canvas kept its context after leaving");
      await finish({ page, problems });
    });
  },

  async "both runtimes: the demo stream plays with its notice in the real data modes"(_, base) {
    await withBrowser(async (context) => {
      // browser preview: the mock bridge, data mode "controlled"
      const preview = await openWarRoom(context, base);
      await preview.page.locator(".warroom-note", { hasText: NOTE }).waitFor();
      // the demo stream is labelled as demo data, never as production data
      assertEqual(await preview.page.locator(".whud-pill").textContent(), "示例数据 · 本地模拟", "HUD data label (preview)");
      await framesDrawn(preview.page, 2);
      await finish(preview, " (preview)");

      // desktop runtime: the injected shell's settings say "live"
      const desk = await openWarRoom(context, base, { fakeShell: true });
      assertEqual(await desk.page.getByTestId("data-mode-badge").textContent(), "远程生产接口", "data mode from the settings");
      await desk.page.locator(".warroom-note", { hasText: NOTE }).waitFor();
      assertEqual(await desk.page.locator(".whud-pill").textContent(), "示例数据 · 本地模拟", "HUD data label (desktop, live)");
      await framesDrawn(desk.page, 2);
      assertEqual(await desk.page.locator(".whud-agent").count(), 4, "agents of the demo stream");
      await desk.page.screenshot({ path: join(results, "warroom-deskhost.png") });
      // the neural tab, open before the war room, has its own calls
      const calls = await desk.page.evaluate((from) => window.__fakeShell.calls.slice(from).map((c) => c.command), desk.callsBefore);
      assert(!calls.some((c) => c.startsWith("neural_")), `the war room asked the backend: ${calls.join(", ")}`);
      await finish(desk, " (desktop)");

      // the replay data mode: recorded demo data, no notice
      const replay = await openWarRoom(context, base, { fakeShell: { config: { dataMode: "replay" } } });
      await replay.page.locator(".whud").waitFor();
      assertEqual(await replay.page.locator(".warroom-note").count(), 0, "notice in the replay mode");
      assertEqual(await replay.page.locator(".whud-pill").textContent(), "示例数据 · 本地模拟", "HUD data label (replay)");
      await finish(replay, " (replay)");
    });
  },

  async "without WebGL the 3D modes say so and the 2D modes still draw"(_, base) {
    const noWebgl = () => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return /webgl/i.test(kind) ? null : get.call(this, kind, ...rest);
      };
    };
    await withBrowser(async (context) => {
      // the radar's pixels are read: the splash, while it covers the page, holds every drawing under it
      const { page, problems } = await openWarRoom(context, base, { initScripts: [noWebgl], afterSplash: true });
      await page.locator(".warroom-hint", { hasText: NO_WEBGL }).waitFor();
      await selectMode(page, "光网");
      await page.locator(".warroom-hint", { hasText: NO_WEBGL }).waitFor();
      assertEqual(await page.locator(".whud").count(), 0, "HUD without WebGL");
      assertEqual(await page.locator(".warroom-tip").count(), 0, "tip without WebGL");
      await page.locator(".warroom-stage").screenshot({ path: join(results, "warroom-no-webgl.png") });
      await selectMode(page, "雷达扫描");
      await page.locator(".whud").waitFor();
      assertEqual(await page.locator(".warroom-hint").count(), 0, "hint in a 2D mode");
      await hold(page, 800);
      const figures = await pixelFigures(page, await canvasShot(page), ["#58a6ff"]);
      assert(figures.lit > 0.004 && figures.near[0] > 20, "radar not drawn");
      await finish({ page, problems });
    });
  },

  async "music: on, skip, mode change, leaving gives the audio context back, a stored choice starts it"(_, base) {
    await withBrowser(async (context) => {
      const { page, problems } = await openWarRoom(context, base);
      const status = () => page.evaluate(() => ({ ...window.__warMusic?.status, context: window.__warMusic?.contextState }));
      await assertClickable(page, ".wmusic-toggle", "music toggle over the stage");
      await page.locator(".wmusic-toggle").click();
      await page.waitForFunction(() => (window.__warMusic?.status.step ?? 0) > 8);
      assertEqual(await page.locator(".wmusic-name").textContent(), "楼板之间", "first track of 立体组织");
      assertEqual((await status()).context, "running", "audio context state");
      await page.locator(".wmusic-skip[title='下一首']").click();
      await page.waitForFunction(() => window.__warMusic?.status.trackId === "flat-2");
      assertEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("orvd-war-music"))), { on: true, idx: 1, vol: 0.32 }, "stored choice");
      await selectMode(page, "矩阵雨");
      await page.waitForFunction(() => window.__warMusic?.status.trackId === "matrix-2" && window.__warMusic.status.step > 4);
      await assertClickable(page, ".wmusic-vol", "volume slider over the stage");

      await page.getByRole("tab", { name: "桌面能力" }).click();
      const left = await status();
      assertEqual(left.playing, false, "music after leaving");
      await hold(page, 300);
      assertEqual((await status()).step, left.step, "steps scheduled after leaving");
      await page.waitForFunction(() => window.__warMusic.contextState === "none", null, { timeout: 15000 });

      // the stored choice {on: true, idx: 1} plays as soon as the war room opens
      await page.reload();
      await page.getByRole("tab", { name: "作战室" }).click();
      await page.waitForFunction(() => window.__warMusic?.status.playing && window.__warMusic.status.trackId === "flat-2", null, { timeout: 15000 });
      await page.locator(".wmusic-toggle").click();
      await page.waitForFunction(() => window.__warMusic.status.playing === false);
      await finish({ page, problems });
    });
  },

  async "music rendered offline: every track sounds all through and never clips"(context, base) {
    const { page, problems } = await openPage(context);
    await page.goto(`${base}/harness/e2e/harness/warmusic.html`);
    await page.waitForFunction(() => window.__renderWarTrack !== undefined);
    const ids = await page.evaluate(() => window.__warTrackIds);
    assertEqual(ids.length, 36, "tracks");
    for (const id of ids) {
      // full volume is the loudest the slider allows
      const f = await page.evaluate((track) => window.__renderWarTrack(track, 10, 1), id);
      assert(f.peak < 0.95, `${id}: peak ${f.peak.toFixed(3)} at full volume`);
      assert(f.rms > 0.02, `${id}: too quiet (RMS ${f.rms.toFixed(4)})`);
      const quietest = Math.min(...f.seconds);
      assert(quietest > 0.003, `${id}: a silent second (RMS ${quietest.toFixed(4)})`);
    }
    const soft = await page.evaluate(() => window.__renderWarTrack("forge-1", 4, 0.32));
    const loud = await page.evaluate(() => window.__renderWarTrack("forge-1", 4, 1));
    assert(Math.abs(soft.rms / loud.rms - 0.32) < 0.02, `volume 0.32 gives ${(soft.rms / loud.rms).toFixed(3)} of full`);
    await finish({ page, problems });
  },

  async "2D modes: nodes and labels clear of the HUD, none on another, at the smallest and the usual window"(_, base) {
    /** What the last frame painted against where the HUD stands now: the first fault, or "" when there is none. */
    const faultOf = (seen, at) => {
      if (!seen.painted) return `${at}: nothing painted`;
      const meet = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
      const dots = seen.painted.dots.map((d) => ({ x: d.x - d.r, y: d.y - d.r, width: 2 * d.r, height: 2 * d.r }));
      if (dots.length < 6) return `${at}: only ${dots.length} nodes painted`;
      for (const piece of [...dots, ...seen.painted.labels]) {
        const under = seen.hud.find((h) => meet(piece, h));
        if (under)
          return `${at}: ${piece.text ?? "a node"} at (${Math.round(piece.x)}, ${Math.round(piece.y)}) under the HUD piece at (${Math.round(under.x)}, ${Math.round(under.y)})`;
      }
      const labels = seen.painted.labels;
      for (let i = 0; i < labels.length; i++) {
        for (const b of labels.slice(i + 1)) if (meet(labels[i], b)) return `${at}: "${labels[i].text}" on "${b.text}"`;
      }
      return "";
    };
    await withBrowser(async (context) => {
      const { page, problems } = await openWarRoom(context, base);
      await page.locator(".whud").waitFor();
      for (const [, name, , dim] of MODES) {
        if (dim !== "2D") continue;
        await selectMode(page, name);
        for (const size of [
          { width: 1024, height: 700 },
          { width: 1440, height: 900 },
        ]) {
          await page.setViewportSize(size);
          const at = `${name} at ${size.width} × ${size.height}`;
          // the painter reads where the HUD stands every few frames: the frames after it has read it again
          let fault = "";
          for (const deadline = Date.now() + 20_000; ;) {
            const seen = await page.$eval(STAGE_CANVAS, (canvas) => {
              const box = canvas.getBoundingClientRect();
              const hud = [...document.querySelectorAll(".whud-head > *, .whud-panel, .wmusic, .warroom-note")]
                .map((el) => el.getBoundingClientRect())
                .filter((r) => r.width > 0 && r.height > 0)
                .map((r) => ({ x: r.x - box.x, y: r.y - box.y, width: r.width, height: r.height }));
              return { painted: canvas.__painted, hud };
            });
            fault = faultOf(seen, at);
            if (!fault || Date.now() > deadline) break;
            await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
          }
          assert(!fault, fault);
          await page.screenshot({ path: join(results, `warroom-${name}-${size.width}x${size.height}.png`) });
        }
      }
      await finish({ page, problems });
    });
  },

  async "layout at the window sizes that change it"(_, base) {
    await withBrowser(async (context) => {
      // music on, so the widget is at its widest
      const { page, problems } = await openWarRoom(context, base, { storage: { "orvd-war-music": JSON.stringify({ on: true, idx: 0, vol: 0.32 }) } });
      await page.locator(".whud").waitFor();
      await page.locator(".wmusic-name").waitFor();
      const sizes = [{ width: 1440, height: 900 }, ...aroundBreakpoints(1280, 1100), { width: 1280, height: 780 }, { width: 1280, height: 781 }, { width: 1024, height: 680 }];
      // the overlays sit alike over both kinds of mode (the 3D tip aside): every size in a 2D mode, two in a 3D one
      for (const [mode, name] of [
        ["radar", "雷达扫描"],
        ["flat", "立体组织"],
      ]) {
        await selectMode(page, name);
        if (mode === "flat") await framesDrawn(page, 1);
        await atSizes(page, `warroom-${mode}`, mode === "radar" ? sizes : [sizes[0], sizes.at(-1)], async ({ width, height }) => {
          const at = `${mode} at ${width} × ${height}`;
          await assertNoHorizontalOverflow(page, at);
          const [root, bar, stage, legend, main] = await Promise.all([".warroom", ".warroom-bar", ".warroom-stage", ".warroom-legend", ".orvd-main"].map((s) => layoutOf(page, s)));
          assertInside(root, main, `${at}: war room in the main area`);
          for (const button of await layoutsOf(page, ".warroom-mode")) assertInside(button, bar, `${at}: mode button in the bar`);
          assert(
            Math.abs(bar.box.y + bar.box.height - stage.box.y) <= 1 && Math.abs(stage.box.y + stage.box.height - legend.box.y) <= 1,
            `${at}: the stage does not fill between the bar and the legend`,
          );
          assertInside(legend, root, `${at}: legend`);
          const canvas = await layoutOf(page, STAGE_CANVAS);
          assertInside(canvas, stage, `${at}: canvas`);
          if (mode === "radar") assertInside(stage, canvas, `${at}: canvas covers the stage`);
          else {
            // a 3D scene is drawn only where the HUD leaves the stage free
            const edges = (await layoutsOf(page, ".warroom-stage [data-hud-edge]")).filter((p) => p.visible);
            assert(edges.length >= 3, `${at}: only ${edges.length} HUD pieces bound the scene`);
            for (const [i, box] of edges.entries())
              assertApart(
                [
                  { name: "3D canvas", box: canvas },
                  { name: `HUD piece ${i}`, box },
                ],
                at,
              );
            assert(canvas.box.width >= 300 && canvas.box.height >= 120, `${at}: the scene is only ${canvas.box.width} × ${canvas.box.height}`);
          }
          assert(stage.box.height >= 300, `${at}: the stage is only ${stage.box.height} px high`);

          const pieces = [];
          for (const selector of [".whud-head", ".whud-left", ".whud-right", ".whud-events", ".whud-code", ".whud-delivered", ".wmusic", ".warroom-note", ".warroom-tip"]) {
            const [piece] = await layoutsOf(page, selector);
            if (!piece?.visible) continue;
            assertInside(piece, stage, `${at}: ${selector} on the stage`);
            pieces.push({ name: selector, box: piece });
          }
          assert(pieces.length >= 7, `${at}: only ${pieces.map((p) => p.name).join(", ")} showing`);
          assertApart(pieces, at);
          const headText = await layoutsOf(page, ".whud-title h2, .whud-headright");
          assertApart(
            headText.map((box, i) => ({ name: i ? "clock" : "title", box })),
            `${at}: head`,
          );
          await assertClickable(page, ".wmusic-toggle", at);
          await assertClickable(page, ".wmusic-skip[title='下一首']", at);
          await assertClickable(page, ".warroom-mode:last-child", at);
          assertEqual((await layoutOf(page, ".whud")).pointerEvents, "none", `${at}: the HUD takes pointer input`);
        });
      }
      await page.locator(".wmusic-toggle").click();
      await finish({ page, problems });
    });
  },
};
