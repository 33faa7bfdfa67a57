// Frames per second of the war room's busiest 3D mode in headless chromium
// (SwiftShader WebGL, 1440 × 900) next to the floor: a bare three.js scene
// with as many plain meshes as the mode draws objects, no post-processing.
// The same mode drawn without its bloom shows how much of the gap is the
// post-processing. Every side runs in a fresh page, interleaved with the
// order turning each round; the first round warms up and is dropped. Prints
// min / median / max and the ratios of the medians.
//
//   node bench/warroom_bench.mjs [rounds] [measure-ms]
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { readDesktopPolicy } from "../web/e2e/csp.mjs";
import { buildHarness } from "../web/e2e/harnessBuild.mjs";
import { serveFolders } from "../web/e2e/staticServer.mjs";
import { launchContext } from "../web/e2e/support.mjs";
import { figure } from "./page_bench.mjs";

const ROUNDS = Number(process.argv[2] ?? 6);
const MEASURE_MS = Number(process.argv[3] ?? 3000);
const SETTLE_MS = 1500;
const MODES = ["flat", "ring", "neural", "forge", "nebula", "orbit", "grid"];

const out = mkdtempSync(join(tmpdir(), "orvik-warbench-"));
await buildHarness(out, ["warfps"]);
const { server, base } = await serveFolders({ "/harness/": out }, readDesktopPolicy());
const { context, close } = await launchContext({ webgl: true });

async function fps(query, ms = MEASURE_MS) {
  const page = await context.newPage();
  try {
    await page.goto(`${base}/harness/e2e/harness/warfps.html?${query}`);
    await page.waitForFunction(() => window.__warFps !== undefined);
    await page.waitForTimeout(SETTLE_MS);
    return await page.evaluate((t) => window.__warFps.measure(t), ms);
  } finally {
    await page.close();
  }
}

const spread = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};
const show = (f) => `min ${f.min.toFixed(1)}  median ${f.median.toFixed(1)}  max ${f.max.toFixed(1)}`;

try {
  // the busiest mode: the slowest scene without post-processing (the bloom costs every mode alike)
  const survey = [];
  for (const mode of MODES) survey.push({ mode, ...(await fps(`mode=${mode}&plain`, 2000)) });
  for (const s of survey) console.log(`survey  ${s.mode.padEnd(7)} ${s.fps.toFixed(1).padStart(6)} fps without post-processing  ${s.objects} objects`);
  const busiest = survey.reduce((a, b) => (b.fps < a.fps ? b : a));

  const queries = { mode: `mode=${busiest.mode}`, plain: `mode=${busiest.mode}&plain`, floor: `floor=${busiest.objects}` };
  const sides = { mode: [], plain: [], floor: [] };
  const names = Object.keys(queries);
  for (let round = 0; round < ROUNDS; round++) {
    const order = names.map((_, i) => names[(i + round) % names.length]);
    for (const side of order) {
      const { fps: value } = await fps(queries[side]);
      if (round > 0) sides[side].push(value);
    }
  }
  const [mode, plain, floor] = names.map((n) => spread(sides[n]));
  console.log(`${busiest.mode} (${busiest.objects} objects, bloom)  ${show(mode)} fps`);
  console.log(`${busiest.mode} without post-processing  ${show(plain)} fps`);
  console.log(`floor (${busiest.objects} plain meshes)  ${show(floor)} fps`);
  console.log(`ratio mode / floor: ${(mode.median / floor.median).toFixed(3)}   (without post-processing: ${(plain.median / floor.median).toFixed(3)})`);
  figure(`warroom.${busiest.mode}_fps`, "fps", "higher", sides.mode, sides.floor, `${busiest.objects} plain meshes, no bloom`);
  figure(`warroom.${busiest.mode}_plain_fps`, "fps", "higher", sides.plain, sides.floor, `${busiest.objects} plain meshes, no bloom`);
  console.log(JSON.stringify({ mode: busiest.mode, objects: busiest.objects, rounds: ROUNDS - 1, modeFps: mode, plainFps: plain, floorFps: floor, ratio: mode.median / floor.median, plainRatio: plain.median / floor.median }));
} finally {
  await close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
