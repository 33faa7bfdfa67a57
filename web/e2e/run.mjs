// Browser tests: the built page in Debian's chromium, served on loopback under
// the desktop build's exact content security policy. Every module in checks/
// exports `checks` (name → async (context, base) => void); a check fails by
// throwing. `node e2e/run.mjs <text>` runs only the checks whose name or
// module holds <text>. The modules run in a few lanes at once, each lane with
// a browser of its own and a module's checks in order (ORVIK_BROWSER_LANES).
import { mkdirSync, readdirSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { readDesktopPolicy } from "./csp.mjs";
import { buildHarness, buildTestPage } from "./harnessBuild.mjs";
import { serveFolders } from "./staticServer.mjs";
import { assert, launchContext, results, testPage, web } from "./support.mjs";

const harnessOut = join(results, "harness");

/** The selected checks, module by module: [[module, [[name, check], …]], …]. */
async function loadModules(filter) {
  const folder = join(web, "e2e/checks");
  const modules = [];
  for (const file of readdirSync(folder)
    .filter((f) => f.endsWith(".mjs"))
    .sort()) {
    const { checks } = await import(pathToFileURL(join(folder, file)).href);
    const module = file.replace(/\.mjs$/, "");
    const selected = Object.entries(checks).filter(([name]) => !filter || file.includes(filter) || name.includes(filter));
    if (selected.length > 0) modules.push([module, selected.map(([name, check]) => [`${module}: ${name}`, check])]);
  }
  return modules;
}

const laneCount = () => Math.max(1, Number(process.env.ORVIK_BROWSER_LANES) || Math.min(3, Math.floor(availableParallelism() / 4)));

/** One lane: takes the next module from `queue` until none is left. */
async function lane(queue, base, tally) {
  const { context, close } = await launchContext();
  try {
    for (let next = queue.shift(); next; next = queue.shift()) {
      for (const [name, check] of next[1]) {
        try {
          await check(context, base);
          console.log(`ok    ${name}`);
        } catch (err) {
          tally.failed++;
          console.log(`FAIL  ${name}\n      ${err.stack ?? err}`);
        }
      }
    }
  } finally {
    await close();
  }
}

async function main() {
  const filter = process.argv[2];
  mkdirSync(results, { recursive: true });
  const modules = await loadModules(filter);
  assert(modules.length > 0, `no browser check matches ${filter}`);
  const total = modules.reduce((n, [, checks]) => n + checks.length, 0);
  await Promise.all([buildHarness(harnessOut), buildTestPage(testPage)]);
  const policy = readDesktopPolicy();
  // harness pages find the built page's persona models under their own base too
  const mounts = { "/": testPage, "/harness/": harnessOut, "/harness/avatars/": join(testPage, "avatars") };
  const { server, base } = await serveFolders(mounts, policy);
  const tally = { failed: 0 };
  try {
    const queue = [...modules];
    await Promise.all(Array.from({ length: Math.min(laneCount(), modules.length) }, () => lane(queue, base, tally)));
  } finally {
    server.close();
  }
  console.log(tally.failed ? `${tally.failed} browser check(s) failed` : `all ${total} browser checks passed`);
  process.exit(tally.failed ? 1 : 0);
}

await main();
