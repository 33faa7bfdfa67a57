// The interview's avatar stage in Chromium with software WebGL: every persona
// loads, comes to rest drawing nothing, blinks while it speaks and moves its
// mouth while speech audio plays (read from the stage's debug handle); switching personas many times leaves no WebGL context
// or GPU resource behind; drawing pauses while the window is minimised; the
// outfit recolouring tints its material; pictures of each persona are kept.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { afterCollection, grewWithin, trackWebGL } from "../memory.mjs";
import { assert, assertEqual, isCompositorReadback, launchContext, openPage, results } from "../support.mjs";
import { speechWav } from "../speechWav.mjs";

const PERSONAS = ["velka", "tovan", "brisna"];
const folder = join(results, "avatar-stage");
/** two phrases with a gap of silence between them, in which the mouth must shut */
const speech = speechWav(["Hello there, my friend.", "I would like a small tool."], { gapMs: 900, tailMs: 300 }).toString("base64");

/**
 * The stage harness in a browser of its own. With `clock` the page's clock is
 * playwright's, paused once the model is in, so a check can step through
 * frames: software WebGL draws only a few frames a second, too few to catch a
 * quarter-second blink on the real clock.
 */
async function withStage(base, body, { query = "", clock = false, initScripts = [], expectedWarnings = [] } = {}) {
  const { context, close } = await launchContext({ webgl: true, args: ["--autoplay-policy=no-user-gesture-required"] });
  try {
    const { page, problems } = await openPage(context);
    const warnings = [];
    page.on("console", (msg) => {
      if (msg.type() === "warning") warnings.push(msg.text());
    });
    if (clock) await page.clock.install();
    for (const script of initScripts) await page.addInitScript(script);
    await page.goto(`${base}/harness/e2e/harness/avatar-stage.html${query}`);
    await body(page, warnings);
    assertEqual(problems, [], "script errors");
    assertEqual(
      warnings.filter((w) => /webgl|\[stage\]|context/i.test(w) && !expectedWarnings.includes(w) && !isCompositorReadback(w)),
      [],
      "stage and WebGL warnings",
    );
  } finally {
    await close();
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `fn` in the page (real time) until it returns something truthy. */
async function until(page, what, fn, arg, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(25);
  }
}

/**
 * Pauses the page's clock a moment from now. The clock runs in real time until
 * then, so on a loaded machine the moment may pass before the pause arrives:
 * then it asks again. A blink falls due at the first frame after its time, and
 * the next follows 2 s later, so the caller steps on to a whole one.
 */
async function pauseSoon(page) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
    } catch (error) {
      if (attempt === 5 || !/to the past/.test(String(error))) throw error;
    }
  }
}

/** Shows `id` and waits until its stage is ready on a handle other than window[`previous`]. */
async function ready(page, id, previous = null) {
  await page.waitForFunction(() => window.__stageHarness !== undefined);
  await page.evaluate((persona) => window.__stageHarness.show(persona), id);
  await until(
    page,
    `${id} ready`,
    ([persona, before]) => {
      const s = globalThis.__ivStage;
      return s && s.avatarId === persona && s !== window[before] && s.frames >= 1 && document.querySelector("[data-testid=iv-stage]").dataset.stage === "ready";
    },
    [id, previous],
  );
}

/** Until the stage stands still: no frame drawn over `refreshes` refreshes of the page in a row. */
async function atRest(page, what, refreshes = 60) {
  const drawn = await page.evaluate(async (n) => {
    const frames = () => globalThis.__ivStage.frames;
    for (let tries = 0; tries < 40; tries++) {
      const from = frames();
      for (let i = 0; i < n; i++) await new Promise((r) => requestAnimationFrame(r));
      if (frames() === from) return true;
    }
    return false;
  }, refreshes);
  assert(drawn, `${what}: the stage never came to rest`);
}

/** The largest and smallest value of `aa` over `ms` of real time. */
async function mouthRange(page, ms) {
  const values = [];
  const end = Date.now() + ms;
  while (Date.now() < end) {
    values.push(await page.evaluate(() => globalThis.__ivStage.expressionManager.getValue("aa")));
    await sleep(20);
  }
  return { max: Math.max(...values), min: Math.min(...values) };
}

export const checks = {
  "each persona loads and moves its mouth while speech plays": async (_, base) => {
    mkdirSync(folder, { recursive: true });
    await withStage(base, async (page) => {
      for (const id of PERSONAS) {
        await ready(page, id);
        const bones = await page.evaluate(() => globalThis.__ivStage.humanBones);
        assert(
          ["head", "spine", "leftUpperArm", "leftEye"].every((b) => bones.includes(b)),
          `${id}: humanoid bones ${bones}`,
        );
        assert(await page.evaluate(() => globalThis.__ivStage.vrmSceneIsGltfScene), `${id}: the VRM's scene is not the loaded scene`);
        await page.locator("[data-testid=iv-stage]").screenshot({ path: join(folder, `${id}.png`) });

        // no audio and no lines: the figure settles and draws nothing, the mouth shut
        await atRest(page, `${id} with nothing spoken`);
        assertEqual((await mouthRange(page, 200)).max, 0, `${id}: the mouth with nothing spoken`);
        const ms = await page.evaluate((wav) => window.__stageHarness.play(wav), speech);
        // it follows the sound: opens wide on the words and shuts between them
        const seen = await mouthRange(page, ms);
        assert(seen.max > 0.3 && seen.min < 0.1, `${id}: the mouth does not follow the sound (${JSON.stringify(seen)})`);
        await until(page, "silence", () => window.__stageHarness.level() === 0 && Object.values(globalThis.__ivStage.mouth).every((w) => w === 0), null, 5000);
        await atRest(page, `${id} after the sound`);

        // subtitle lines alone: the second line speaks "ih"
        await page.evaluate(() =>
          window.__stageHarness.speak([
            { startMs: 0, endMs: 600, text: "你好" },
            { startMs: 600, endMs: 3000, text: "说说你的想法" },
          ]),
        );
        await until(page, "ih", () => globalThis.__ivStage.expressionManager.getValue("ih") > 0.5, null, 5000);
        assertEqual(await page.evaluate(() => globalThis.__ivStage.mouth.aa), 0, `${id}: aa on the second line`);
        await page.locator("[data-testid=iv-stage]").screenshot({ path: join(folder, `${id}-speaking.png`) });
        await page.evaluate(() => window.__stageHarness.speak(null));
        await atRest(page, `${id} after the lines`);
      }
    });
  },

  "each persona blinks while it speaks": async (_, base) => {
    // every draw 0: the first blink falls due 2 s after the mount, while a long line is spoken
    await withStage(
      base,
      async (page) => {
        for (const id of PERSONAS) {
          await page.waitForFunction(() => window.__stageHarness !== undefined);
          await page.evaluate((persona) => window.__stageHarness.show(persona), id);
          await until(page, `${id} loaded`, (persona) => globalThis.__ivStage?.avatarId === persona, id);
          await page.evaluate(() => window.__stageHarness.speak([{ startMs: 0, endMs: 60000, text: "我们慢慢聊" }]));
          // frame by frame through a whole blink (a pause may land in the middle of one)
          await pauseSoon(page);
          const blink = [];
          for (let i = 0; i < 120 && !(blink.at(-1) === 0 && Math.max(...blink) > 0.7); i++) {
            await page.clock.fastForward(40);
            blink.push(await page.evaluate(() => globalThis.__ivStage.expressionManager.getValue("blink")));
          }
          assert(Math.max(...blink) > 0.7 && blink.at(-1) === 0, `${id}: no blink (${blink.map((w) => w.toFixed(2))})`);
          await page.evaluate(() => window.__stageHarness.speak(null));
        }
      },
      { query: "?rng=0", clock: true },
    );
  },

  "twenty persona switches leave no WebGL context or GPU resource behind": async (_, base) => {
    await withStage(base, async (page) => {
      await ready(page, "velka");
      for (let i = 1; i <= 20; i++) {
        await page.evaluate(() => (window.__previousStage = globalThis.__ivStage));
        await ready(page, PERSONAS[i % 3], "__previousStage");
        const left = await page.evaluate(() => ({ disposed: window.__previousStage.disposed, ...window.__previousStage.memory() }));
        // one texture stays counted after the model's own are disposed; a leak would grow with the model's fourteen
        assertEqual([left.disposed, left.geometries, left.textures <= 1], [true, 0, true], `switch ${i}: what the previous stage kept`);
      }
      assertEqual(await page.locator("canvas").count(), 1, "canvases after the switches");
    });
  },

  "thirty persona switches leave nothing reachable behind: contexts, canvases, heap": async (_, base) => {
    await withStage(
      base,
      async (page) => {
        await ready(page, "velka");
        // the first switches compile and cache what every later one reuses
        for (let i = 1; i <= 5; i++) await ready(page, PERSONAS[i % 3]);
        const from = await afterCollection(page);
        for (let i = 6; i <= 30; i++) await ready(page, PERSONAS[i % 3]);
        const to = await afterCollection(page);
        // one stage runs, and the one before it may still be in a frame callback the collection could not end
        assert(to.contexts <= 2, `${to.contexts} WebGL contexts still reachable after thirty switches`);
        // a stage kept would keep its canvas, and its model (several MiB) with it
        assertEqual(grewWithin(from, to, { nodes: 2, listeners: 4, heapMiB: 3 }), [], "what twenty-five switches left after collection");
      },
      { initScripts: [trackWebGL] },
    );
  },

  "a lost context shows the text mode and stops drawing; restored, the persona is back on a new canvas": async (_, base) => {
    await withStage(
      base,
      async (page) => {
        await ready(page, "tovan");
        // the extension is taken while the context lives: a lost context offers none
        await page.evaluate(() => {
          const canvas = document.querySelector(".iv-stage-canvas");
          window.__lost = { stage: globalThis.__ivStage, canvas, extension: canvas.getContext("webgl2").getExtension("WEBGL_lose_context") };
          window.__lost.extension.loseContext();
        });
        await page.locator("[data-testid=iv-stage][data-stage=degraded] [data-testid=iv-stage-fallback]").waitFor();
        assertEqual(await page.locator(".iv-stage-detail").textContent(), "WebGL context lost——降级纯文字模式", "detail of the text mode");
        // no frame is asked for after the loss: the count stands
        const frames = await page.evaluate(() => window.__lost.stage.frames);
        await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
        assertEqual(await page.evaluate(() => window.__lost.stage.frames), frames, "frames drawn on the lost context");

        await page.evaluate(() => window.__lost.extension.restoreContext());
        await until(page, "tovan again", () => {
          const s = globalThis.__ivStage;
          return s && s !== window.__lost.stage && s.avatarId === "tovan" && s.frames >= 1 && document.querySelector("[data-testid=iv-stage]").dataset.stage === "ready";
        });
        const after = await page.evaluate(() => ({
          old: { disposed: window.__lost.stage.disposed, connected: window.__lost.canvas.isConnected, lost: window.__lost.canvas.getContext("webgl2").isContextLost() },
          canvases: document.querySelectorAll("canvas").length,
          cover: document.querySelectorAll(".iv-stage-cover").length,
        }));
        assertEqual(after, { old: { disposed: true, connected: false, lost: true }, canvases: 1, cover: 0 }, "after the restore");
      },
      { expectedWarnings: ["[stage] WebGL context lost——降级纯文字模式"] },
    );
  },

  "drawing pauses while minimised and everything goes on unmount": async (_, base) => {
    await withStage(base, async (page) => {
      await ready(page, "tovan");
      // speaking, so that it draws
      await page.evaluate(() => window.__stageHarness.speak([{ startMs: 0, endMs: 60000, text: "我们慢慢聊" }]));
      const frames = () => page.evaluate(() => globalThis.__ivStage.frames);
      await page.evaluate(() => window.dispatchEvent(new CustomEvent("orvik:native-minimize", { detail: { minimized: true } })));
      const paused = await frames();
      await sleep(500);
      assertEqual(await frames(), paused, "frames drawn while minimised");
      await page.evaluate(() => window.dispatchEvent(new CustomEvent("orvik:native-minimize", { detail: { minimized: false } })));
      await until(page, "frames again", (n) => globalThis.__ivStage.frames > n + 3, paused, 5000);

      await page.evaluate(() => {
        window.__lastStage = globalThis.__ivStage;
        window.__stageHarness.unmount();
      });
      const after = await page.evaluate(() => ({ handle: globalThis.__ivStage === undefined, frames: window.__lastStage.frames, ...window.__lastStage.memory() }));
      await sleep(300);
      assertEqual(await page.evaluate(() => window.__lastStage.frames), after.frames, "frames drawn after unmount");
      assertEqual([after.handle, after.geometries, after.textures <= 1, await page.locator("canvas").count()], [true, 0, true, 0], "left after unmount");
    });
  },

  "the outfit recolouring tints the outfit only when switched on": async (_, base) => {
    await withStage(base, async (page) => {
      const outfit = () =>
        page.evaluate(() => {
          let found = null;
          globalThis.__ivStage.root.traverse((o) => {
            for (const m of [o.material].flat()) if (m && m.name === "outfit") found = { canvas: !!m.map?.isCanvasTexture, type: m.type };
          });
          return found;
        });
      await ready(page, "brisna");
      assertEqual(await outfit(), { canvas: false, type: "MeshStandardMaterial" }, "outfit without the dress code");
      await page.evaluate(() => localStorage.setItem("iv_dress_code", "1"));
      await ready(page, "velka");
      await ready(page, "brisna");
      assertEqual(await outfit(), { canvas: true, type: "MeshStandardMaterial" }, "outfit with the dress code");
      await page.locator("[data-testid=iv-stage]").screenshot({ path: join(folder, "brisna-dress-code.png") });
      await page.evaluate(() => localStorage.removeItem("iv_dress_code"));
    });
  },

  "the picker switches the stage's persona": async (_, base) => {
    await withStage(base, async (page) => {
      await ready(page, "velka");
      await page.getByTestId("iv-avatar-toggle").click();
      await until(page, "previews", () => [...document.querySelectorAll(".iv-avatar-thumb img")].every((img) => img.complete && img.naturalWidth > 0));
      await page.screenshot({ path: join(folder, "picker.png") });
      await page.getByTestId("iv-avatar-tovan").click();
      await until(page, "tovan", () => globalThis.__ivStage?.avatarId === "tovan");
      assertEqual(await page.getByTestId("iv-avatar-toggle").textContent(), "⚙ 形象：Tovan", "toggle after the choice");
    });
  },

  "the interview tab shows the avatar stage with the persona picker": async (_, base) => {
    const { context, close } = await launchContext({ webgl: true });
    try {
      const { page, problems } = await openPage(context);
      await page.goto(`${base}/`);
      await page.getByRole("tab", { name: "需求访谈" }).or(page.getByText("需求访谈").first()).first().click();
      await until(page, "the stage", () => globalThis.__ivStage?.frames >= 1 && document.querySelector("[data-testid=iv-stage]")?.dataset.stage === "ready");
      assertEqual(await page.evaluate(() => globalThis.__ivStage.avatarId), "velka", "persona with nothing stored");
      assertEqual(await page.getByTestId("iv-avatar-toggle").textContent(), "⚙ 形象：Velka", "picker");
      // the canvas is as wide as the figure needs, 6/5 of its height, in the stage's middle, and draws that many pixels
      for (const [width, height] of [
        [1440, 900],
        [640, 900],
      ]) {
        await page.setViewportSize({ width, height });
        const fits = () => {
          const stage = document.querySelector("[data-testid=iv-stage]").getBoundingClientRect();
          const canvas = document.querySelector(".iv-stage-canvas");
          const box = canvas.getBoundingClientRect();
          const wide = Math.min(stage.width, (6 / 5) * stage.height);
          const ratio = canvas.width / box.width;
          return (
            Math.abs(box.width - wide) <= 1 &&
            Math.abs(box.height - stage.height) <= 1 &&
            Math.abs(box.left + box.width / 2 - (stage.left + stage.width / 2)) <= 1 &&
            Math.abs(canvas.height / box.height - ratio) < 0.02
          );
        };
        await until(page, `the canvas at ${width} × ${height}`, fits);
      }
      await page.screenshot({ path: join(folder, "interview-tab.png") });
      // the preview sends the interview's routes to a development proxy this static server does not have
      assertEqual(
        problems.filter((p) => !p.includes("/iv-api/")),
        [],
        "script errors",
      );
    } finally {
      await close();
    }
  },
};
