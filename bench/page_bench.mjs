// What the page benchmarks share: the harness pages built and served under
// the desktop policy to a Chromium with software WebGL, the sides measured in
// interleaved rounds (which goes first alternates; round 0 warms up and is
// dropped), and the median.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { readDesktopPolicy } from "../web/e2e/csp.mjs";
import { buildHarness } from "../web/e2e/harnessBuild.mjs";
import { serveFolders } from "../web/e2e/staticServer.mjs";
import { launchContext } from "../web/e2e/support.mjs";

/** Runs `bench(context, base)` with the harness served at `base`, cleaning up after it. */
export async function withServedHarness(bench) {
  const out = mkdtempSync(join(tmpdir(), "orvik-page-bench-"));
  const { context, close } = await launchContext({ webgl: true });
  let server;
  try {
    await buildHarness(out);
    ({ server } = await serveFolders({ "/harness/": out }, readDesktopPolicy()));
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
