// Builds the page the browser checks load, and the pages of e2e/harness/
// (each served under /harness/e2e/harness/<name>.html); both with the test
// hooks compiled in (testHooks.d.ts).
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { build } from "vite";
import { web } from "./support.mjs";

/** Page name → file, for every page of e2e/harness/ or for the names given. */
export function harnessPages(names) {
  const folder = join(web, "e2e/harness");
  const all = readdirSync(folder)
    .filter((f) => f.endsWith(".html"))
    .map((f) => f.replace(/\.html$/, ""));
  return Object.fromEntries(all.filter((n) => !names || names.includes(n)).map((n) => [n, join(folder, `${n}.html`)]));
}

export async function buildHarness(outDir, names) {
  await build({
    root: web,
    configFile: false,
    base: "/harness/",
    logLevel: "error",
    define: { __TEST_HOOKS__: "true" },
    // as vite.config.ts: the voice detector's model worker loads its runtime's glue by import()
    worker: { format: "es" },
    build: { outDir, emptyOutDir: true, rollupOptions: { input: harnessPages(names) } },
  });
}

/** The shipped page as vite.config.ts builds it, in the mode that compiles the test hooks in. */
export async function buildTestPage(outDir) {
  await build({ root: web, mode: "test", logLevel: "error", build: { outDir, emptyOutDir: true } });
}
