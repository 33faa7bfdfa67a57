// Builds the floors' pages (every .html here, each served under
// /floors/<name>.html) with the page's own bundler and the stock three and
// three-vrm packages the page uses, and nothing else of the page.
import { readdirSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const web = fileURLToPath(new URL("../../web/", import.meta.url));
const fromWeb = createRequire(join(web, "package.json"));
const three = join(web, "node_modules/three");

export async function buildFloors(outDir) {
  const { build } = await import(pathToFileURL(fromWeb.resolve("vite")).href);
  const pages = readdirSync(here).filter((f) => f.endsWith(".html"));
  await build({
    root: here,
    configFile: false,
    base: "/floors/",
    logLevel: "error",
    resolve: {
      alias: [
        { find: /^three$/, replacement: join(three, "build/three.module.js") },
        { find: /^three\/examples\/jsm\//, replacement: join(three, "examples/jsm/") },
        { find: /^@pixiv\/three-vrm$/, replacement: join(web, "node_modules/@pixiv/three-vrm/lib/three-vrm.module.js") },
      ],
    },
    build: { outDir, emptyOutDir: true, rollupOptions: { input: Object.fromEntries(pages.map((f) => [f.replace(/\.html$/, ""), join(here, f)])) } },
  });
}
