// Processor time the page's drawing takes: the browser preview as it ships
// (web/dist under the desktop policy, the mock bridge) in headless chromium
// with software WebGL at 1440 × 900, in a few states — the neural tab in
// Mock in full motion and with motion paused ("暂停"), the war room, the
// interview's avatar stage at rest — and the settings tab, a page doing
// nothing but being shown. A state is measured in a fresh page: set up, left
// to settle, then the processor time of the whole chromium process tree
// (utime + stime of the browser and every process below it, reaped children
// included) over SECONDS of wall time, in cores. Right after it, in the
// same round, its floor (bench/floors) is measured the same way where it has
// one: plain three.js drawing the same objects as the state on a canvas of
// its size and pixel ratio, at the frame rate the state drew at (the frames
// WebGL drew a second), in the page the state drew around its stage (its
// panels as they stood, bench/floors/snapshot.js); the settings tab is printed beside them, and its
// cores go with each figure. A census of what each
// side asks of WebGL a frame comes first, and the bench stops when a floor's
// drawing is not its state's. The states run in interleaved
// rounds (the order turns each round; round 0 warms up and is dropped).
// Prints each state's and floor's cores with the frames WebGL drew a second,
// and one JSON line per figure: ours is the state's cores, the floor its
// floor's, and where the page has a goal the figure carries it as its
// limit. The load average before and after
// each state's measurements goes with its figure, and the machine's other load
// over its window (bench/other_load.py: the busy time less the browser's)
// marks it as not comparable where others took more than 2 cores.
//
//     node bench/drawing_cpu_bench.mjs [ROUNDS] [SECONDS] [STATE,…]
//
// (after `npm run build` in web/; defaults: 5 measured rounds, or
// ORVIK_BENCH_ROUNDS, 20 s a state, every state; the settings tab, the
// floor, is measured whichever states are named).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { readDesktopPolicy } from "../web/e2e/csp.mjs";
import { serveFolders } from "../web/e2e/staticServer.mjs";
import { launchContext, openPage, splashGone, web } from "../web/e2e/support.mjs";
import { buildFloors } from "./floors/build.mjs";
import { CENSUS_HOOKS, censusLines, censusPerFrame } from "./floors/gl_census.mjs";
import { figure, interleavedRounds, median } from "./page_bench.mjs";

const ROUNDS = Number(process.argv[2] ?? process.env.ORVIK_BENCH_ROUNDS ?? 5);
const SECONDS = Number(process.argv[3] ?? 20);
const CHOSEN = process.argv[4]?.split(",");
// long enough for the neural tab's automatic quality to have chosen (it looks at 5 s of frame rates)
const SETTLE_MS = 8000;
// a floor decides nothing: a few frames in, it draws as it will
const FLOOR_SETTLE_MS = 2000;
const CENSUS_MS = 3000;
const CENSUS_SLACK = { draws: 3, points: 16, lineVertices: 16, triangles: 480 };
const TICKS_PER_SECOND = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
const IDLE = "settings";
const IDLE_NAME = "settings tab, shown and idle";
const FLOOR_NAME = "plain three.js, same objects at the same rate and size, in the same page";
// each state's floor page (the Mock source's pulses: six signals every 1.6 s), shared with window_drawing_bench.py
const FLOORS = JSON.parse(readFileSync(new URL("./floors/states.json", import.meta.url), "utf8"));
const COUNT_FRAMES = fileURLToPath(new URL("./floors/count_frames.js", import.meta.url));
// what the page draws around its stage, read off each state for its floor (bench/floors/around.js)
const SNAPSHOT = readFileSync(new URL("./floors/snapshot.js", import.meta.url), "utf8");
const load = () => Number(readFileSync("/proc/loadavg", "utf8").split(" ")[0]);
const OTHER_LOAD = join(dirname(fileURLToPath(import.meta.url)), "other_load.py");
const otherLoad = (...args) => execFileSync("python3", [OTHER_LOAD, ...args.map(String)], { encoding: "utf8" }).trim();

async function neuralMock(page, motion) {
  await page.locator(".orvd-modebar button", { hasText: "Mock" }).click();
  await page.getByTestId("stage-stats").filter({ hasText: "WebGL 渲染" }).waitFor();
  const button = page.getByTestId("orvd-motion");
  while ((await button.textContent()) !== `动效·${motion}`) await button.click();
}

/** The nodes and edges the neural stage says it draws ("WebGL 渲染 · 20 节点 · 20 边"). */
async function neuralCounts(page) {
  const [, nodes, edges] = (await page.getByTestId("stage-stats").textContent()).match(/(\d+) 节点 · (\d+) 边/);
  return `&nodes=${nodes}&edges=${edges}`;
}

/**
 * Each state: how a fresh page of the preview gets there, and the goal in
 * cores where the page has one. Its floor, where it has one, is the page
 * bench/floors/states.json names; the preview's WebGL is SwiftShader, so the
 * page draws at its software tier, and so do the floors.
 */
const STATES = {
  neural_mock_full: {
    limit: 2,
    open: (page) => neuralMock(page, "全动"),
  },
  neural_mock_paused: {
    limit: 0.3,
    open: (page) => neuralMock(page, "暂停"),
  },
  warroom: {
    open: async (page) => {
      await page.getByRole("tab", { name: "作战室" }).click();
      await page.locator(".whud").waitFor();
    },
  },
  avatar_stage: {
    // a tab at rest: the figure draws nothing once it has settled on stage
    limit: 0.01,
    // the preview has no interview service behind /iv-api
    tolerate: /status of 404 .*\/iv-api\//,
    open: async (page) => {
      await page.getByRole("tab", { name: "需求访谈" }).click();
      await page.locator('[data-testid=iv-stage][data-stage="ready"]').waitFor({ timeout: 60000 });
    },
  },
  [IDLE]: {
    open: async (page) => {
      await page.getByRole("tab", { name: "桌面能力" }).click();
      await page.getByTestId("orvd-page-desktop").waitFor();
    },
  },
};

/** Processor ticks (own and reaped children's) of every process below this one: the browser and all it started. */
function treeTicks() {
  const procs = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue; // gone since the listing
    }
    // the command name may hold spaces and parentheses: the fields follow its last ")"
    const f = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    procs.set(Number(entry), { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]) });
  }
  const below = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, p] of procs) {
      if (below.has(pid) || !below.has(p.ppid)) continue;
      below.add(pid);
      grew = true;
    }
  }
  below.delete(process.pid);
  return new Map([...below].map((pid) => [pid, procs.get(pid).ticks]));
}

/** Ticks the tree used between two readings: processes that began meanwhile count from zero. */
function ticksBetween(a, b) {
  let ticks = 0;
  for (const [pid, t] of b) ticks += t - (a.get(pid) ?? 0);
  return ticks;
}

/** The canvas a state draws on (its largest), as a floor's page takes it: CSS size and pixel ratio. */
async function canvasQuery(page) {
  const { w, h, dpr } = await page.evaluate(() => {
    const canvas = [...document.querySelectorAll("canvas")].reduce((a, b) => (b.clientWidth * b.clientHeight > a.clientWidth * a.clientHeight ? b : a));
    return { w: canvas.clientWidth, h: canvas.clientHeight, dpr: canvas.width / canvas.clientWidth };
  });
  return `&w=${w}&h=${h}&dpr=${dpr}`;
}

/** Cores and WebGL frames a second of a loaded page over SECONDS, with the load around them. */
async function overWindow(page) {
  const frames = () => page.evaluate(() => window.__glFrames);
  const loadBefore = load();
  const busy = otherLoad("busy");
  // the frames are read at the window's ends, not around the readings of the load, which take a while
  const f0 = await frames();
  const t0 = performance.now();
  const a = treeTicks();
  await page.waitForTimeout(SECONDS * 1000);
  const b = treeTicks();
  const seconds = (performance.now() - t0) / 1000;
  const drawn = ((await frames()) - f0) / seconds;
  const ours = ticksBetween(a, b);
  const others = Number(otherLoad("others", busy, otherLoad("busy"), ours, seconds));
  return { cores: ours / TICKS_PER_SECOND / seconds, frames: drawn, load: [loadBefore, load()], others };
}

/** A fresh page at `url`, brought to its state by `settle`, then measured; `read` adds what it says after. */
async function inFreshPage(context, url, { settle, read = async () => ({}), hooks = { path: COUNT_FRAMES }, tolerate, measured = overWindow }) {
  const { page, problems } = await openPage(context);
  try {
    await page.addInitScript(hooks);
    await page.goto(url);
    await settle(page);
    const result = { ...(await measured(page)), ...(await read(page)) };
    const own = problems.filter((p) => !tolerate?.test(p));
    if (own.length) throw new Error(`${url}: ${own.join("; ")}`);
    return result;
  } finally {
    await page.close();
  }
}

const stateSettled = (state) => async (page) => {
  await splashGone(page);
  await state.open(page);
  await page.waitForTimeout(SETTLE_MS);
};

// drawing, and standing in the page around its stage
const floorUp = () => window.__glFrames > 0 && window.__floorAround === true;
const floorSettled = async (page) => {
  await page.waitForFunction(floorUp, null, { timeout: 60000 });
  await page.waitForTimeout(FLOOR_SETTLE_MS);
};

/** Where a state's floor is and what it is to draw, read off the state's page into `floors` (the page around the stage too). */
async function floorOf(name, page, floors) {
  const floor = FLOORS[name];
  if (!floor) return {};
  const counts = floor.counts === "neural stage" ? await neuralCounts(page) : "";
  mkdirSync(join(floors, "around"), { recursive: true });
  writeFileSync(join(floors, "around", `${name}.json`), JSON.stringify(await page.evaluate(SNAPSHOT)));
  return { floorPath: `${floor.page}${counts}${await canvasQuery(page)}&around=${name}` };
}

/** One state in a fresh page, then its floor at the rate the state drew. */
async function measure(context, base, floors, name) {
  const state = STATES[name];
  const ours = await inFreshPage(context, `${base}/`, { settle: stateSettled(state), read: (page) => floorOf(name, page, floors), tolerate: state.tolerate });
  if (!ours.floorPath) return ours;
  const floor = await inFreshPage(context, `${base}/floors/${ours.floorPath}&fps=${ours.frames.toFixed(2)}`, { settle: floorSettled });
  return { ...ours, floor };
}

/** What a page asks of WebGL a frame over CENSUS_MS, with the frames it drew a second. */
async function censusOf(page) {
  const frames = () => page.evaluate(() => window.__glCensus.frames);
  const f0 = await frames();
  const t0 = performance.now();
  const perFrame = await censusPerFrame(page, CENSUS_MS);
  return { ...perFrame, frames: ((await frames()) - f0) / ((performance.now() - t0) / 1000) };
}

/** What each state with a floor and its floor, at the state's rate, ask of WebGL a frame, side by side. */
async function census(context, base, floors, names) {
  const census = { hooks: CENSUS_HOOKS, measured: censusOf };
  for (const [name, state] of Object.entries(STATES).filter(([n]) => FLOORS[n] && names.includes(n))) {
    const ours = await inFreshPage(context, `${base}/`, { ...census, settle: stateSettled(state), read: (page) => floorOf(name, page, floors), tolerate: state.tolerate });
    const floor = await inFreshPage(context, `${base}/floors/${ours.floorPath}&fps=${ours.frames.toFixed(2)}`, {
      ...census,
      settle: async (page) => {
        await page.waitForFunction(() => window.__glCensus.frames > 0 && window.__floorAround === true, null, { timeout: 60000 });
        await page.waitForTimeout(FLOOR_SETTLE_MS);
      },
    });
    for (const line of censusLines([name, "floor"], [ours, floor])) console.log(line);
    console.log(`${"frames/s".padEnd(18)} ${ours.frames.toFixed(1)} and ${floor.frames.toFixed(1)}`);
    // pulses and sparks in flight come and go with chance and the frame rate (a spark is a draw of 160 triangles); the rest is fixed
    const off = Object.entries(CENSUS_SLACK).filter(([k, slack]) => Math.abs(ours[k] - floor[k]) > Math.max(slack, 0.2 * ours[k]));
    if (off.length) throw new Error(`${name}: the floor draws other work than the page: ${off.map(([k]) => k).join(", ")}`);
  }
}

const show = (label, name, r) => `${label.padEnd(8)} ${name.padEnd(26)} ${r.cores.toFixed(3)} cores  ${r.frames.toFixed(1)} WebGL frames/s  others ${r.others.toFixed(2)} cores`;

async function main() {
  const dist = join(web, "dist");
  if (!existsSync(join(dist, "index.html"))) throw new Error("web/dist has no page: run `npm run build` in web/ first");
  const floors = mkdtempSync(join(tmpdir(), "orvik-drawing-floors-"));
  await buildFloors(floors);
  const { context, close } = await launchContext({ webgl: true });
  const { server, base } = await serveFolders({ "/": dist, "/floors/": floors }, readDesktopPolicy());
  try {
    const unknown = CHOSEN?.filter((name) => !(name in STATES)) ?? [];
    if (unknown.length) throw new Error(`no such state: ${unknown.join(", ")} (states: ${Object.keys(STATES).join(", ")})`);
    const names = Object.keys(STATES).filter((name) => !CHOSEN || name === IDLE || CHOSEN.includes(name));
    await census(context, base, floors, names);
    const runs = await interleavedRounds(
      ROUNDS,
      names,
      (name) => measure(context, base, floors, name),
      (label, name, r) => {
        console.log(show(label, name, r));
        if (r.floor) console.log(show(label, `${name} floor`, r.floor));
      },
    );
    console.log("");
    const spread = (rs) => `${median(rs.map((r) => r.cores)).toFixed(3)} cores  ${median(rs.map((r) => r.frames)).toFixed(1)} WebGL frames/s`;
    for (const name of names) {
      const limit = STATES[name].limit;
      const goal = limit === undefined ? "" : `  (at most ${limit})`;
      console.log(`${name.padEnd(26)} ${spread(runs[name])}${goal}`);
      if (FLOORS[name]) console.log(`${`${name} floor`.padEnd(26)} ${spread(runs[name].map((r) => r.floor))}`);
    }
    console.log("");
    for (const name of names.filter((n) => n !== IDLE)) {
      const floors = FLOORS[name] ? runs[name].map((r) => r.floor) : runs[IDLE];
      const both = [...runs[name], ...floors];
      const loads = both.flatMap((r) => r.load);
      const others = Math.max(...both.map((r) => r.others));
      const comparable = JSON.parse(otherLoad("comparable", others));
      const cores = (rs) => rs.map((r) => r.cores);
      figure(`drawing_cpu.${name}`, "cores", "lower", cores(runs[name]), cores(floors), FLOORS[name] ? FLOOR_NAME : IDLE_NAME, STATES[name].limit, {
        load_before: Math.min(...loads),
        load_after: Math.max(...loads),
        others_cores: others,
        comparable,
        frames_per_s: median(runs[name].map((r) => r.frames)),
        floor_frames_per_s: median(floors.map((r) => r.frames)),
        idle_cores: median(cores(runs[IDLE])),
        floor_kind: FLOORS[name] ? "same objects" : "idle page",
      });
    }
  } finally {
    server.close();
    await close();
    rmSync(floors, { recursive: true, force: true });
  }
}

await main();
