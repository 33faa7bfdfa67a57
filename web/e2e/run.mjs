// Browser tests: the built page in Debian's chromium, served on loopback under
// the desktop build's exact content security policy. Every module in checks/
// exports `checks` (name → async (context, base) => void); a check fails by
// throwing. `node e2e/run.mjs <text>` runs only the checks whose name or
// module holds <text>.
import { mkdirSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { readDesktopPolicy } from "./csp.mjs";
import { buildHarness } from "./harnessBuild.mjs";
import { serveFolders } from "./staticServer.mjs";
import { assert, launchContext, results, web } from "./support.mjs";

const harnessOut = join(results, "harness");

async function loadChecks(filter) {
  const folder = join(web, "e2e/checks");
  const selected = [];
  for (const file of readdirSync(folder).filter((f) => f.endsWith(".mjs")).sort()) {
    const { checks } = await import(pathToFileURL(join(folder, file)).href);
    for (const [name, check] of Object.entries(checks)) {
      if (!filter || file.includes(filter) || name.includes(filter)) selected.push([`${file.replace(/\.mjs$/, "")}: ${name}`, check]);
    }
  }
  return selected;
}

async function main() {
  const filter = process.argv[2];
  mkdirSync(results, { recursive: true });
  const selected = await loadChecks(filter);
  assert(selected.length > 0, `no browser check matches ${filter}`);
  await buildHarness(harnessOut);
  const policy = readDesktopPolicy();
  // harness pages find the built page's persona models under their own base too
  const mounts = { "/": join(web, "dist"), "/harness/": harnessOut, "/harness/avatars/": join(web, "dist/avatars") };
  const { server, base } = await serveFolders(mounts, policy);
  const { context, close } = await launchContext();
  let failed = 0;
  try {
    for (const [name, check] of selected) {
      try {
        await check(context, base);
        console.log(`ok    ${name}`);
      } catch (err) {
        failed++;
        console.log(`FAIL  ${name}\n      ${err.stack ?? err}`);
      }
    }
  } finally {
    await close();
    server.close();
  }
  console.log(failed ? `${failed} browser check(s) failed` : `all ${selected.length} browser checks passed`);
  process.exit(failed ? 1 : 0);
}

await main();
