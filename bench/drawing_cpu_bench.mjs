// Processor time the page's drawing takes: the browser preview as it ships
// (web/dist under the desktop policy, the mock bridge) in headless chromium
// with software WebGL at 1440 × 900, in a few states — the neural tab in
// Mock in full motion and with motion paused ("暂停"), the war room, the
// interview's avatar stage at rest — each beside the settings tab, a page
// doing nothing but being shown (the floor). A state is measured in a fresh
// page: set up, left to settle, then the processor time of the whole
// chromium process tree (utime + stime of the browser and every process
// below it, reaped children included) over SECONDS of wall time, in cores.
// The states run in interleaved rounds (the order turns each round; round 0
// warms up and is dropped). Prints each state's cores with the frames
// WebGL drew a second, and one JSON line per figure: ours is the
// state's cores, the floor the settings tab's, and where the page has a
// goal the figure carries it as its limit. The load average before and after
// each state's measurements goes with its figure, and the machine's other load
// over its window (bench/other_load.py: the busy time less the browser's)
// marks it as not comparable where others took more than 2 cores.
//
//     node bench/drawing_cpu_bench.mjs [ROUNDS] [SECONDS] [STATE,…]
//
// (after `npm run build` in web/; defaults: 3 measured rounds, or
// ORVIK_BENCH_ROUNDS, 10 s a state, every state; the settings tab, the
// floor, is measured whichever states are named).
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { readDesktopPolicy } from "../web/e2e/csp.mjs";
import { serveFolders } from "../web/e2e/staticServer.mjs";
import { launchContext, openPage, splashGone, web } from "../web/e2e/support.mjs";
import { figure, interleavedRounds, median } from "./page_bench.mjs";

const ROUNDS = Number(process.argv[2] ?? process.env.ORVIK_BENCH_ROUNDS ?? 3);
const SECONDS = Number(process.argv[3] ?? 10);
const CHOSEN = process.argv[4]?.split(",");
// long enough for the neural tab's automatic quality to have chosen (it looks at 5 s of frame rates)
const SETTLE_MS = 8000;
const TICKS_PER_SECOND = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
const FLOOR = "settings";
const load = () => Number(readFileSync("/proc/loadavg", "utf8").split(" ")[0]);
const OTHER_LOAD = join(dirname(fileURLToPath(import.meta.url)), "other_load.py");
const otherLoad = (...args) => execFileSync("python3", [OTHER_LOAD, ...args.map(String)], { encoding: "utf8" }).trim();

async function neuralMock(page, motion) {
  await page.locator(".orvd-modebar button", { hasText: "Mock" }).click();
  await page.getByTestId("stage-stats").filter({ hasText: "WebGL 渲染" }).waitFor();
  const button = page.getByTestId("orvd-motion");
  while ((await button.textContent()) !== `动效·${motion}`) await button.click();
}

/** Each state: how a fresh page of the preview gets there, and the goal in cores where the page has one. */
const STATES = {
  neural_mock_full: { limit: 2, open: (page) => neuralMock(page, "全动") },
  neural_mock_paused: { limit: 0.3, open: (page) => neuralMock(page, "暂停") },
  warroom: {
    open: async (page) => {
      await page.getByRole("tab", { name: "作战室" }).click();
      await page.locator(".whud").waitFor();
    },
  },
  avatar_stage: {
    // the preview has no interview service behind /iv-api
    tolerate: /status of 404 .*\/iv-api\//,
    open: async (page) => {
      await page.getByRole("tab", { name: "需求访谈" }).click();
      await page.locator('[data-testid=iv-stage][data-stage="ready"]').waitFor({ timeout: 60000 });
    },
  },
  [FLOOR]: {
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

// a frame WebGL draws begins with a clear of its canvas; passes of one frame clear again within the same task
function countFrames() {
  window.__glFrames = 0;
  let counted = false;
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    const clear = proto.clear;
    proto.clear = function (mask) {
      if (!counted) {
        counted = true;
        window.__glFrames++;
        queueMicrotask(() => (counted = false));
      }
      return clear.call(this, mask);
    };
  }
}

/** One state in a fresh page: cores used and WebGL frames a second over SECONDS after settling. */
async function measure(context, base, name) {
  const { page, problems } = await openPage(context);
  try {
    await page.addInitScript(countFrames);
    await page.goto(`${base}/`);
    await splashGone(page);
    await STATES[name].open(page);
    await page.waitForTimeout(SETTLE_MS);
    const frames = () => page.evaluate(() => window.__glFrames);
    const f0 = await frames();
    const loadBefore = load();
    const busy = otherLoad("busy");
    const t0 = performance.now();
    const a = treeTicks();
    await page.waitForTimeout(SECONDS * 1000);
    const b = treeTicks();
    const seconds = (performance.now() - t0) / 1000;
    const ours = ticksBetween(a, b);
    const others = Number(otherLoad("others", busy, otherLoad("busy"), ours, seconds));
    const drawn = ((await frames()) - f0) / seconds;
    const own = problems.filter((p) => !STATES[name].tolerate?.test(p));
    if (own.length) throw new Error(`${name}: ${own.join("; ")}`);
    return { cores: ours / TICKS_PER_SECOND / seconds, frames: drawn, load: [loadBefore, load()], others };
  } finally {
    await page.close();
  }
}

async function main() {
  const dist = join(web, "dist");
  if (!existsSync(join(dist, "index.html"))) throw new Error("web/dist has no page: run `npm run build` in web/ first");
  const { context, close } = await launchContext({ webgl: true });
  const { server, base } = await serveFolders({ "/": dist }, readDesktopPolicy());
  try {
    const unknown = CHOSEN?.filter((name) => !(name in STATES)) ?? [];
    if (unknown.length) throw new Error(`no such state: ${unknown.join(", ")} (states: ${Object.keys(STATES).join(", ")})`);
    const names = Object.keys(STATES).filter((name) => !CHOSEN || name === FLOOR || CHOSEN.includes(name));
    const runs = await interleavedRounds(
      ROUNDS,
      names,
      (name) => measure(context, base, name),
      (label, name, r) =>
        console.log(`${label.padEnd(8)} ${name.padEnd(20)} ${r.cores.toFixed(3)} cores  ${r.frames.toFixed(1)} WebGL frames/s  others ${r.others.toFixed(2)} cores`),
    );
    console.log("");
    const cores = (name) => runs[name].map((r) => r.cores);
    for (const name of names) {
      const limit = STATES[name].limit;
      const goal = limit === undefined ? "" : `  (at most ${limit})`;
      console.log(`${name.padEnd(20)} ${median(cores(name)).toFixed(3)} cores${goal}  ${median(runs[name].map((r) => r.frames)).toFixed(1)} WebGL frames/s`);
    }
    console.log("");
    for (const name of names.filter((n) => n !== FLOOR)) {
      const loads = [...runs[name], ...runs[FLOOR]].flatMap((r) => r.load);
      const [before, after] = [Math.min(...loads), Math.max(...loads)];
      const others = Math.max(...[...runs[name], ...runs[FLOOR]].map((r) => r.others));
      const comparable = JSON.parse(otherLoad("comparable", others));
      figure(`drawing_cpu.${name}`, "cores", "lower", cores(name), cores(FLOOR), "settings tab, shown and idle", STATES[name].limit, {
        load_before: before,
        load_after: after,
        others_cores: others,
        comparable,
      });
    }
  } finally {
    server.close();
    await close();
  }
}

await main();
