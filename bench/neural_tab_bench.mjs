// Neural tab benchmark, in headless Chromium with software WebGL: V3 frames
// pumped through the injected shell's "neural-frame" event into the tab as the
// desktop runtime mounts it ("live", a 512-node / 1,024-edge snapshot), next
// to the neural data layer alone on the same road doing the per-frame work
// the tab's contract names (the floor, e2e/harness/neural-tab-floor). Each
// side climbs a ladder of rates, doubling, then halving the gap twice: a rate
// is sustained while the page takes every frame offered (97 %) and still
// draws at 30 frames a second or more (the floor counts animation frames) —
// or, where software WebGL on a busy machine cannot draw the idle tab at 30,
// at 80 % of its idle rate, which the output then says. Each side takes
// frames for a few seconds after its idle reading, before the rates are.
// Prints the highest sustained rate and the main-thread time per pumped frame
// at a fixed 200 frames a second, min / median / max over the rounds, the
// ratios tab / floor, and one JSON line per figure. Rounds alternate which
// side goes first; the first round warms up and is dropped.
//
//     node bench/neural_tab_bench.mjs [ROUNDS] [SECONDS]
//
// (after scripts/install-deps.sh; defaults: 3 measured rounds, 4 s per rate).
import { openPage } from "../web/e2e/support.mjs";
import { figure, interleavedRounds, median, withServedHarness } from "./page_bench.mjs";

const ROUNDS = Number(process.argv[2] ?? 3);
const SECONDS = Number(process.argv[3] ?? 4);
const SETTLE_MS = 1000;
const FIRST_RATE = 25;
const LAST_RATE = 51200;
const FIXED_RATE = 200;
const MIN_FPS = 30;
const OF_IDLE_FPS = 0.8;
const KEPT_UP = 0.97;
const WARM_MS = 5000;

const SIDES = {
  tab: {
    path: "/harness/e2e/harness/neural-tab.html",
    ready: () =>
      (document.querySelector("[data-testid=neural-status-ok]")?.textContent ?? "").endsWith("·传输已连") &&
      (window.__neuralPerf?.renderFrame ?? 0) > 0,
    // the stage's own count, sampled about once a second with its time
    drawn: () => ({ frames: window.__neuralPerf?.renderFrame ?? 0, at: window.__neuralPerf?.at ?? Date.now() }),
  },
  floor: {
    path: "/harness/e2e/harness/neural-tab-floor.html",
    ready: () => window.__bench?.ready === true,
    drawn: () => ({ frames: window.__bench.animationFrames, at: Date.now() }),
  },
};

async function metric(cdp, name) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((m) => m.name === name)?.value ?? 0;
}

/** One rate for SECONDS after settling: frames taken per second, frames drawn per second, main-thread ms per frame taken. */
async function atRate(page, cdp, side, rate, minFps) {
  if (rate > 0) await page.evaluate((r) => window.__bench.pump.start(r), rate);
  await page.waitForTimeout(SETTLE_MS);
  const read = async () => {
    const [pumped, drawn] = await page.evaluate(`[{ at: performance.now(), emitted: window.__bench.pump.emitted }, (${side.drawn})()]`);
    return { pumped, drawn, task: await metric(cdp, "TaskDuration"), script: await metric(cdp, "ScriptDuration") };
  };
  const a = await read();
  await page.waitForTimeout(SECONDS * 1000);
  const b = await read();
  await page.evaluate(() => window.__bench.pump.stop());
  const frames = b.pumped.emitted - a.pumped.emitted;
  const taken = (frames * 1000) / (b.pumped.at - a.pumped.at);
  const fps = ((b.drawn.frames - a.drawn.frames) * 1000) / Math.max(1, b.drawn.at - a.drawn.at);
  const perFrame = (key) => ((b[key] - a[key]) * 1000) / Math.max(1, frames);
  return { rate, taken, fps, msPerFrame: perFrame("task"), scriptPerFrame: perFrame("script"), kept: taken >= KEPT_UP * rate && fps >= minFps };
}

/** A fresh page of one side: its highest sustained rate, and the step at the fixed rate. */
async function climb(context, base, side) {
  const { page, problems } = await openPage(context, { fakeShell: {} });
  try {
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    await page.goto(base + side.path);
    await page.waitForFunction(side.ready, null, { timeout: 60000 });
    const idleFps = (await atRate(page, cdp, side, 0, 0)).fps;
    const minFps = Math.min(MIN_FPS, OF_IDLE_FPS * idleFps);
    // the first seconds of data fill the picture (nodes lit, pulses under
    // way): what is measured is the tab once it has data, as a user sees it
    await page.evaluate((r) => window.__bench.pump.start(r), FIXED_RATE);
    await page.waitForTimeout(WARM_MS);
    await page.evaluate(() => window.__bench.pump.stop());
    const fixed = await atRate(page, cdp, side, FIXED_RATE, minFps);
    let kept = fixed.kept ? FIXED_RATE : 0;
    let failed = fixed.kept ? 0 : FIXED_RATE;
    for (let rate = FIRST_RATE; rate <= LAST_RATE && (!failed || rate < failed); rate *= 2) {
      if (rate === FIXED_RATE) continue;
      if ((await atRate(page, cdp, side, rate, minFps)).kept) kept = Math.max(kept, rate);
      else failed = failed ? Math.min(failed, rate) : rate;
    }
    for (let i = 0; i < 2 && failed && failed - kept > 1; i++) {
      const rate = Math.round((kept + failed) / 2);
      if ((await atRate(page, cdp, side, rate, minFps)).kept) kept = rate;
      else failed = rate;
    }
    if (problems.length) throw new Error(`${side.path}: ${problems.join("; ")}`);
    return { sustained: kept, limited: failed !== 0, fixed, idleFps, minFps };
  } finally {
    await page.close();
  }
}

async function main() {
  await withServedHarness(async (context, base) => {
    const runs = await interleavedRounds(ROUNDS, ["tab", "floor"], (name) => climb(context, base, SIDES[name]), (label, name, result) => {
      const f = result.fixed;
      console.log(
        `${label}  ${name.padEnd(5)}  sustained ${result.sustained}${result.limited ? "" : "+"} frames/s ` +
          `(idle ${result.idleFps.toFixed(1)} fps, kept at ${result.minFps.toFixed(1)} fps or more)  ` +
          `at ${FIXED_RATE}/s: ${f.fps.toFixed(1)} fps, main thread ${f.msPerFrame.toFixed(3)} ms/frame (script ${f.scriptPerFrame.toFixed(3)})`,
      );
    });
    console.log("");
    const pick = (name, fn) => runs[name].map(fn);
    const floorName = "data layer alone, same road";
    figure("neural_tab.sustained_frames", "/s", "higher", pick("tab", (r) => r.sustained), pick("floor", (r) => r.sustained), floorName);
    figure(`neural_tab.main_thread_per_frame_at_${FIXED_RATE}`, "ms", "lower", pick("tab", (r) => r.fixed.msPerFrame), pick("floor", (r) => r.fixed.msPerFrame), floorName);
    figure(`neural_tab.script_per_frame_at_${FIXED_RATE}`, "ms", "lower", pick("tab", (r) => r.fixed.scriptPerFrame), pick("floor", (r) => r.fixed.scriptPerFrame), floorName);
    console.log(`tab fps at ${FIXED_RATE} frames/s: ${pick("tab", (r) => r.fixed.fps.toFixed(1)).join(" / ")}`);
  });
}

await main();
