// Neural stage benchmark, in headless Chromium with software WebGL
// (SwiftShader): the stage under stress (4,096 synthetic nodes, 8,192 edges,
// 1,000 pulses a second) next to a bare three.js scene with the same points
// and lines (the floor). Rounds alternate which side goes first; the first
// round warms up and is dropped. Prints frames per second and main-thread
// time per frame, all of it and the script part (min / median / max), and the
// ratios stage / floor, then the
// page's JS heap after 30 mounts and unmounts of the stage against one.
//
//     node bench/neural_stage_bench.mjs [ROUNDS] [SECONDS]
//
// (after scripts/install-deps.sh; defaults: 5 measured rounds of 10 s).
import { interleavedRounds, median, withServedHarness } from "./page_bench.mjs";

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
    path: "/harness/e2e/harness/neural-floor.html",
    frames: () => window.__floor?.frames ?? 0,
    pulses: () => 0,
  },
};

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
    const runs = await interleavedRounds(ROUNDS, ["stage", "floor"], (name) => measure(context, base, SIDES[name]), (label, name, result) =>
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
    const heap = await heapGrowth(context, base);
    console.log(
      `JS heap after ${MOUNTS} more mounts / after one: ${(heap.last / 1e6).toFixed(2)} MB / ${(heap.first / 1e6).toFixed(2)} MB = ${(heap.last / heap.first).toFixed(3)} (canvases left: ${heap.canvases})`,
    );
  });
}

await main();
