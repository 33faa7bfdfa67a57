// Builds every page of e2e/harness/ into one folder, served under /harness/
// as /harness/e2e/harness/<name>.html (the browser checks and the benchmarks).
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { build } from "vite";
import { web } from "./support.mjs";

function harnessPages() {
  const folder = join(web, "e2e/harness");
  return Object.fromEntries(readdirSync(folder).filter((f) => f.endsWith(".html")).map((f) => [f.replace(/\.html$/, ""), join(folder, f)]));
}

export async function buildHarness(outDir) {
  await build({
    root: web,
    configFile: false,
    base: "/harness/",
    logLevel: "error",
    build: { outDir, emptyOutDir: true, rollupOptions: { input: harnessPages() } },
  });
}
