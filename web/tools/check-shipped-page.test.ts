// The shipped page's test-hook check: the page's own modules bundled as the
// shipped build and as the checks' build, and the check as CI runs it.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build, type ConfigEnv, type Rolldown, type UserConfig } from "vite";
import { afterEach, describe, expect, it } from "vitest";
import pageConfig from "../vite.config.ts";
import { checkShippedPage, TEST_HOOK_NAMES } from "./check-shipped-page.mjs";

const SCRIPT = fileURLToPath(new URL("./check-shipped-page.mjs", import.meta.url));
const WEB = fileURLToPath(new URL("..", import.meta.url));

// every module that holds a test hook, kept whole by being exported
const HOOKED = `
export { warMusic } from "${WEB}warroom/music/engine.ts";
export { mountAvatarStage } from "${WEB}interview/avatar/engine.ts";
export { StageHost } from "${WEB}neural/stage/stageHost.ts";
export { storePerfSample } from "${WEB}neural/stage/debugSettings.ts";
`;

const made: string[] = [];

function folder(files: Record<string, string>): string {
  const root = mkdtempSync(join(tmpdir(), "orvik-shipped-"));
  made.push(root);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  return root;
}

/** The hooked modules bundled and minified with the page's own definitions for `mode`, as one built folder. */
async function bundled(mode: string): Promise<string> {
  const config = (pageConfig as (env: ConfigEnv) => UserConfig)({ mode, command: "build" });
  const root = folder({ "entry.js": HOOKED });
  const output = (await build({
    root,
    configFile: false,
    logLevel: "silent",
    define: config.define,
    build: { write: false, lib: { entry: join(root, "entry.js"), formats: ["es"], fileName: () => "page.js" } },
  })) as Rolldown.RolldownOutput[];
  const files = Object.fromEntries(output.flatMap((o) => o.output).map((chunk) => [`assets/${chunk.fileName}`, chunk.type === "chunk" ? chunk.code : String(chunk.source)]));
  return folder(files);
}

afterEach(() => {
  for (const root of made.splice(0)) rmSync(root, { recursive: true, force: true });
});

describe("shipped page check", () => {
  it("finds every hook in the checks' build of the page's modules and none in the shipped build", async () => {
    const [tested] = checkShippedPage(await bundled("test"));
    expect(tested).toBe(`assets/page.js: ${TEST_HOOK_NAMES.join(", ")}`);
    expect(checkShippedPage(await bundled("production"))).toEqual([]);
  }, 120_000);

  it("as a program, names each file with a hook and passes a clean page", () => {
    const hooked = folder({ "index.html": "<script>window.__ivStage = 1</script>", "assets/a.js": "x.__warMusic;", "assets/b.js": "clean", "vad/c.bin": "__neuralDebug" });
    const failed = spawnSync(process.execPath, [SCRIPT, hooked], { encoding: "utf8" });
    expect(failed.status).toBe(1);
    expect(failed.stderr.trim().split("\n").sort()).toEqual([
      "assets/a.js: __warMusic",
      "index.html: __ivStage",
      "shipped page: test hooks in 2 file(s); they belong in test builds only (testHooks.d.ts)",
    ]);
    const clean = spawnSync(process.execPath, [SCRIPT, folder({ "index.html": "<p>page</p>" })], { encoding: "utf8" });
    expect({ status: clean.status, stdout: clean.stdout }).toEqual({ status: 0, stdout: "shipped page: no test hooks\n" });
  });
});
