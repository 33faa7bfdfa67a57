// What the page benchmarks share: the harness pages and the floors' pages
// (bench/floors) built and served under the desktop policy to a Chromium
// with software WebGL, the sides measured in
// interleaved rounds (which goes first alternates; round 0 warms up and is
// dropped), and the median.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { readDesktopPolicy } from "../web/e2e/csp.mjs";
import { buildHarness } from "../web/e2e/harnessBuild.mjs";
import { serveFolders } from "../web/e2e/staticServer.mjs";
import { launchContext } from "../web/e2e/support.mjs";
import { buildFloors } from "./floors/build.mjs";

/**
 * Runs `bench(context, base)` with the harness pages (those named, or all)
 * served under `base`/harness/ and the floors under `base`/floors/, cleaning
 * up after it.
 */
export async function withServedHarness(bench, names) {
  const out = mkdtempSync(join(tmpdir(), "orvik-page-bench-"));
  const { context, close } = await launchContext({ webgl: true });
  let server;
  try {
    await buildHarness(join(out, "harness"), names);
    await buildFloors(join(out, "floors"));
    ({ server } = await serveFolders({ "/harness/": join(out, "harness"), "/floors/": join(out, "floors") }, readDesktopPolicy()));
    await bench(context, `http://127.0.0.1:${server.address().port}`);
  } finally {
    server?.close();
    await close();
    rmSync(out, { recursive: true, force: true });
  }
}

/** Each side's results of `rounds` measured rounds; `report(label, name, result)` sees every one. */
export async function interleavedRounds(rounds, names, measure, report) {
  const runs = Object.fromEntries(names.map((name) => [name, []]));
  for (let round = 0; round <= rounds; round++) {
    const order = round % 2 === 0 ? names : [...names].reverse();
    for (const name of order) {
      const result = await measure(name);
      if (round > 0) runs[name].push(result);
      report(round === 0 ? "warm-up" : `round ${round}`, name, result);
    }
  }
  return runs;
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * One figure in the form bench_runs.h prints: a readable line and a JSON line,
 * min / median / max of both sides; `limit`, where given, is the most ours may be.
 */
export function figure(name, unit, better, ours, floor, floorName, limit, extra = {}) {
  const o = [Math.min(...ours), median(ours), Math.max(...ours)];
  const f = [Math.min(...floor), median(floor), Math.max(...floor)];
  const ratio = f[1] ? o[1] / f[1] : 0;
  const g = (x) => Number(x.toPrecision(4));
  console.log(
    `${name.padEnd(34)} ${String(g(o[1])).padStart(10)} ${unit.padEnd(8)} [${g(o[0])} .. ${g(o[2])}]  floor ${floorName.padEnd(38)} ` +
      `${String(g(f[1])).padStart(10)} [${g(f[0])} .. ${g(f[2])}]  ratio ${ratio.toFixed(3)}  (${ours.length} rounds)`,
  );
  console.log(
    JSON.stringify({
      name,
      value: o[1],
      unit,
      floor: f[1],
      floor_name: floorName,
      ratio,
      better,
      min: o[0],
      median: o[1],
      max: o[2],
      floor_min: f[0],
      floor_median: f[1],
      floor_max: f[2],
      runs: ours.length,
      ...(limit === undefined ? {} : { limit }),
      ...extra,
    }),
  );
}
