// Neural stage benchmark, in headless Chromium with software WebGL
// (SwiftShader): the stage under stress (4,096 synthetic nodes, 8,192 edges,
// 1,000 pulses a second) next to its floor, bench/floors/neural-stage.js:
// the same objects (shells, sprites, nodes, edges, pulses; the decorative
// field left out, as the stage at its software tier on SwiftShader leaves it)
// and the same per-frame uploads written plainly in three.js, on a canvas of
// the stage's size. A census of what each side asks of WebGL per frame (draw
// calls, primitives, bytes uploaded) comes first, and the bench stops when
// the floor's drawing is not the stage's. Rounds alternate which side goes
// first; the first round warms up and is dropped. Prints frames per second
// and main-thread time per frame, all of it and the script part (min /
// median / max), and the ratios stage / floor, then the page's JS heap after
// 30 mounts and unmounts of the stage against one.
//
//     node bench/neural_stage_bench.mjs [ROUNDS] [SECONDS]
//
// (after scripts/install-deps.sh; defaults: 5 measured rounds of 10 s).
import { CENSUS_HOOKS, censusLines, censusPerFrame } from "./floors/gl_census.mjs";
import { figure, interleavedRounds, median, withServedHarness } from "./page_bench.mjs";

const ROUNDS = Number(process.argv[2] ?? 5);
const SECONDS = Number(process.argv[3] ?? 10);
const WARM_UP_MS = 3000;
const MOUNTS = 30;

const SIDES = {
  stage: {
    path: "/harness/e2e/harness/neural-stage.html?stress=1000&benchNodes=4096&benchEdges=8192",
    frames: () => window.__stageHarness?.stats()?.renderFrames ?? 0,
    pulses: () => window.__stageHarness?.stats()?.stressInjected ?? 0,
  },
  floor: {
    path: "/floors/neural-stage.html",
    frames: () => window.__floor?.frames ?? 0,
    pulses: () => window.__floor?.pulses ?? 0,
  },
};
const FLOOR_NAME = "plain three.js, same objects, uploads, pulses";

/** The stage's drawing buffer, which the floor's takes. */
async function stageCanvas(context, base) {
  const page = await context.newPage();
  try {
    await page.goto(base + SIDES.stage.path);
    await page.waitForFunction(SIDES.stage.frames, null, { timeout: 60000 });
    return await page.evaluate(() => {
      const canvas = document.querySelector(".orvn-stage canvas") ?? document.querySelector("canvas");
      return { w: canvas.width, h: canvas.height };
    });
  } finally {
    await page.close();
  }
}

/** Both sides' WebGL work per frame; the floor's draw calls and primitives must be the stage's. */
async function census(context, base) {
  const counts = [];
  for (const name of ["stage", "floor"]) {
    const page = await context.newPage();
    try {
      await page.addInitScript(CENSUS_HOOKS);
      await page.goto(base + SIDES[name].path);
      await page.waitForFunction(SIDES[name].frames, null, { timeout: 60000 });
      await page.waitForTimeout(WARM_UP_MS);
      counts.push(await censusPerFrame(page, 3000));
    } finally {
      await page.close();
    }
  }
  for (const line of censusLines(["stage", "floor"], counts)) console.log(line);
  const [stage, floor] = counts;
  // the pulses in flight and the ripples shown (at most ten sprites, a draw and
  // two triangles each) move with the frame rate; the rest is fixed
  const slack = { draws: 10, points: 0.1 * stage.points, lineVertices: 0.1 * stage.lineVertices, triangles: 20 + 0.1 * stage.triangles };
  const off = Object.keys(slack).filter((k) => Math.abs(stage[k] - floor[k]) > slack[k]);
  if (off.length) throw new Error(`the floor draws other work than the stage: ${off.join(", ")}`);
  return counts;
}

async function metric(cdp, name) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === name)?.value ?? 0;
}

/** One side for SECONDS after the warm-up: frames per second and main-thread ms per frame. */
async function measure(context, base, side) {
  const page = await context.newPage();
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    await page.goto(base + side.path);
    await page.waitForFunction(side.frames, null, { timeout: 60000 });
    await page.waitForTimeout(WARM_UP_MS);
    const read = async () => ({
      at: performance.now(),
      frames: await page.evaluate(side.frames),
      pulses: await page.evaluate(side.pulses),
      task: await metric(cdp, "TaskDuration"),
      script: await metric(cdp, "ScriptDuration"),
    });
    const a = await read();
    await page.waitForTimeout(SECONDS * 1000);
    const b = await read();
    const seconds = (b.at - a.at) / 1000;
    const frames = b.frames - a.frames;
    const perFrame = (key) => ((b[key] - a[key]) * 1000) / Math.max(1, frames);
    return { fps: frames / seconds, msPerFrame: perFrame("task"), scriptPerFrame: perFrame("script"), pulsesPerSec: (b.pulses - a.pulses) / seconds };
  } finally {
    await page.close();
  }
}

/** JS heap after a collection, with the stage mounted once and after MOUNTS more mounts and unmounts. */
async function heapGrowth(context, base) {
  const page = await context.newPage();
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    await page.goto(`${base}/harness/e2e/harness/neural-stage.html`);
    await page.locator('.orvn-stage[data-stage="webgl"]').waitFor();
    const cycle = async () => {
      await page.evaluate(() => window.__stageHarness.unmount());
      await page.locator(".orvn-stage").waitFor({ state: "detached" });
      await page.evaluate(() => window.__stageHarness.mount());
      await page.locator('.orvn-stage[data-stage="webgl"]').waitFor();
      await page.waitForFunction(() => (window.__stageHarness.stats()?.renderFrames ?? 0) >= 2);
    };
    const heap = async () => {
      await cdp.send("HeapProfiler.collectGarbage");
      return metric(cdp, "JSHeapUsedSize");
    };
    await cycle();
    const first = await heap();
    for (let i = 0; i < MOUNTS; i++) await cycle();
    return { first, last: await heap(), canvases: await page.locator("canvas").count() };
  } finally {
    await page.close();
  }
}

const spread = (xs, digits = 1) => `min ${Math.min(...xs).toFixed(digits)} / median ${median(xs).toFixed(digits)} / max ${Math.max(...xs).toFixed(digits)}`;

async function main() {
  await withServedHarness(async (context, base) => {
    const { w, h } = await stageCanvas(context, base);
    // SwiftShader's WebGL: the stage draws at its software tier, without the decorative field
    SIDES.floor.path += `?w=${w}&h=${h}&software`;
    await census(context, base);
    const runs = await interleavedRounds(
      ROUNDS,
      ["stage", "floor"],
      (name) => measure(context, base, SIDES[name]),
      (label, name, result) =>
        console.log(
          `${label}  ${name.padEnd(5)}  ${result.fps.toFixed(1)} fps  ` +
            `main thread ${result.msPerFrame.toFixed(2)} ms/frame (script ${result.scriptPerFrame.toFixed(2)})  ${result.pulsesPerSec.toFixed(0)} pulses/s`,
        ),
    );
    const fps = (name) => runs[name].map((r) => r.fps);
    const ms = (name) => runs[name].map((r) => r.msPerFrame);
    const script = (name) => runs[name].map((r) => r.scriptPerFrame);
    console.log("");
    console.log(`stage fps             ${spread(fps("stage"))}`);
    console.log(`floor fps             ${spread(fps("floor"))}`);
    console.log(`fps ratio stage/floor ${(median(fps("stage")) / median(fps("floor"))).toFixed(3)}`);
    console.log(`stage ms/frame        ${spread(ms("stage"), 2)}  (pulses/s ${median(runs.stage.map((r) => r.pulsesPerSec)).toFixed(0)})`);
    console.log(`floor ms/frame        ${spread(ms("floor"), 2)}`);
    console.log(`main-thread ratio     ${(median(ms("stage")) / median(ms("floor"))).toFixed(3)}`);
    console.log(`stage script ms/frame ${spread(script("stage"), 2)}`);
    console.log(`floor script ms/frame ${spread(script("floor"), 2)}`);
    console.log(`floor pulses/s        ${median(runs.floor.map((r) => r.pulsesPerSec)).toFixed(0)}`);
    figure("neural_stage.fps", "fps", "higher", fps("stage"), fps("floor"), FLOOR_NAME);
    figure("neural_stage.main_thread_per_frame", "ms", "lower", ms("stage"), ms("floor"), FLOOR_NAME);
    const heap = await heapGrowth(context, base);
    console.log(
      `JS heap after ${MOUNTS} more mounts / after one: ${(heap.last / 1e6).toFixed(2)} MB / ${(heap.first / 1e6).toFixed(2)} MB = ${(heap.last / heap.first).toFixed(3)} (canvases left: ${heap.canvases})`,
    );
  });
}

await main();
