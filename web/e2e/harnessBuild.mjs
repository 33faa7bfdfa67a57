// Builds the pages of e2e/harness/ (each served under /harness/e2e/harness/<name>.html).
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { build } from "vite";
import { web } from "./support.mjs";

/** Page name → file, for every page of e2e/harness/ or for the names given. */
export function harnessPages(names) {
  const folder = join(web, "e2e/harness");
  const all = readdirSync(folder).filter((f) => f.endsWith(".html")).map((f) => f.replace(/\.html$/, ""));
  return Object.fromEntries(all.filter((n) => !names || names.includes(n)).map((n) => [n, join(folder, `${n}.html`)]));
}

export async function buildHarness(outDir, names) {
  await build({
    root: web,
    configFile: false,
    base: "/harness/",
    logLevel: "error",
    build: { outDir, emptyOutDir: true, rollupOptions: { input: harnessPages(names) } },
  });
}
