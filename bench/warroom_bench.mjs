// Frames per second of the war room's neural mode, its busiest 3D mode, in
// headless chromium (SwiftShader WebGL, 1440 × 900) next to its floor,
// bench/floors/warroom.js: the same objects (star field, fog, translucent
// meshes, particles, signals) written plainly in three.js and drawn through
// the same stock passes (the scene, UnrealBloomPass at no more than 800 × 600
// pixels, a texts pass, the output pass). The mode drawn without its
// post-processing is measured against the floor drawn without it too. A
// census of what each side asks of WebGL per frame comes first, and the bench
// stops when the floor's drawing is not the mode's. A survey of every mode
// without post-processing shows which is busiest. Every side runs in a fresh
// page, interleaved with the order turning each round; the first round warms
// up and is dropped. Prints min / median / max and the ratios of the medians.
//
//   node bench/warroom_bench.mjs [rounds] [measure-ms]
import { CENSUS_HOOKS, censusLines, censusPerFrame } from "./floors/gl_census.mjs";
import { figure, withServedHarness } from "./page_bench.mjs";

const ROUNDS = Number(process.argv[2] ?? 6);
const MEASURE_MS = Number(process.argv[3] ?? 6000);
const SETTLE_MS = 1500;
const MODES = ["flat", "ring", "neural", "forge", "nebula", "orbit", "grid"];
// the mode the floor mirrors
const MODE = "neural";
const SIDES = {
  mode: `/harness/e2e/harness/warfps.html?mode=${MODE}`,
  floor: "/floors/warroom.html",
  plain: `/harness/e2e/harness/warfps.html?mode=${MODE}&plain`,
  floorPlain: "/floors/warroom.html?plain",
};
const FLOOR_NAME = "plain three.js, same objects, stock bloom";

async function open(context, url, hooks) {
  const page = await context.newPage();
  if (hooks) await page.addInitScript(CENSUS_HOOKS);
  await page.goto(url);
  await page.waitForFunction(() => window.__warFps !== undefined);
  await page.waitForTimeout(SETTLE_MS);
  return page;
}

async function fps(context, url, ms = MEASURE_MS) {
  const page = await open(context, url);
  try {
    return await page.evaluate((t) => window.__warFps.measure(t), ms);
  } finally {
    await page.close();
  }
}

/** Both sides' WebGL work per frame, with post-processing; the floor's draw calls and primitives must be the mode's. */
async function census(context, base) {
  const counts = [];
  for (const side of ["mode", "floor"]) {
    const page = await open(context, base + SIDES[side], true);
    try {
      counts.push(await censusPerFrame(page, 3000));
    } finally {
      await page.close();
    }
  }
  return counts;
}

const spread = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return { min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1] };
};
const show = (f) => `min ${f.min.toFixed(1)}  median ${f.median.toFixed(1)}  max ${f.max.toFixed(1)}`;

await withServedHarness(
  async (context, base) => {
    const survey = [];
    for (const mode of MODES) survey.push({ mode, ...(await fps(context, `${base}/harness/e2e/harness/warfps.html?mode=${mode}&plain`, 2000)) });
    for (const s of survey) console.log(`survey  ${s.mode.padEnd(7)} ${s.fps.toFixed(1).padStart(6)} fps without post-processing  ${s.objects} objects`);
    const busiest = survey.reduce((a, b) => (b.fps < a.fps ? b : a));
    if (busiest.mode !== MODE) console.log(`note: ${busiest.mode} was slower than ${MODE} in the survey; the floor mirrors ${MODE}`);

    const counts = await census(context, base);
    for (const line of censusLines([MODE, "floor"], counts)) console.log(line);
    const [ours, floor] = counts;
    // signals in flight vary with chance and the frame rate; the rest is fixed
    const off = ["draws", "points", "lineVertices", "triangles"].filter((k) => Math.abs(ours[k] - floor[k]) > 0.15 * Math.max(1, ours[k]));
    if (off.length) throw new Error(`the floor draws other work than the ${MODE} mode: ${off.join(", ")}`);

    const sides = Object.fromEntries(Object.keys(SIDES).map((n) => [n, []]));
    const names = Object.keys(SIDES);
    for (let round = 0; round < ROUNDS; round++) {
      const order = names.map((_, i) => names[(i + round) % names.length]);
      for (const side of order) {
        const { fps: value } = await fps(context, base + SIDES[side]);
        if (round > 0) sides[side].push(value);
      }
    }
    const f = Object.fromEntries(names.map((n) => [n, spread(sides[n])]));
    console.log(`${MODE} (bloom)                     ${show(f.mode)} fps`);
    console.log(`floor (bloom)                      ${show(f.floor)} fps`);
    console.log(`${MODE} without post-processing     ${show(f.plain)} fps`);
    console.log(`floor without post-processing      ${show(f.floorPlain)} fps`);
    console.log(`ratio mode / floor: ${(f.mode.median / f.floor.median).toFixed(3)}   (both without post-processing: ${(f.plain.median / f.floorPlain.median).toFixed(3)})`);
    figure(`warroom.${MODE}_fps`, "fps", "higher", sides.mode, sides.floor, FLOOR_NAME);
    figure(`warroom.${MODE}_plain_fps`, "fps", "higher", sides.plain, sides.floorPlain, "plain three.js, same objects, no post-processing");
  },
  ["warfps"],
);
