// The page's import check over small trees written here and over the page
// itself; once as CI runs it, a program whose exit status tells.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";
import { NOT_YET_MOVED, checkPageImports } from "./check-page-imports.mjs";

const SCRIPT = fileURLToPath(new URL("./check-page-imports.mjs", import.meta.url));
const WEB = fileURLToPath(new URL("..", import.meta.url));

/** A tab list of these ids, written as the page's is. */
const tabList = (...ids: string[]) => `export const TAB_LIST = [\n${ids.map((id) => `  { id: "${id}", label: "${id}" },\n`).join("")}] as const;\n`;

/** A page whose layers hold: each layer imports what it may, each lib folder two tabs use, and a test file may import anything. */
const SOUND: Record<string, string> = {
  "shell/tabList.ts": tabList("neural", "warroom", "studio"),
  "bridge/a.ts": 'import { b } from "./b";\nimport fixture from "./fixture.jsonl?raw";',
  "bridge/b.ts": "export const b = 1;",
  "audit/store.ts": 'import { redact } from "./redact";',
  "audit/redact.ts": "",
  "styles/tab.css": "",
  "lib/x/i.ts": 'import "../../bridge/a";\nimport type { J } from "../y/j";',
  "lib/y/j.ts": 'import "../../audit/store";\nimport "./k";',
  "lib/y/k.ts": "",
  "neural/tab.tsx": 'import React from "react";\nimport "../lib/x/i";\nimport "../styles/tab.css";\n// import "../warroom/w";',
  "neural/tab.test.ts": 'import "../warroom/screen";\nimport "../../shell/app";',
  "warroom/screen.ts": 'const lazy = () => import("../lib/y/j");',
  "studio/tab.ts": 'import "../lib/x/i";',
  "shell/app.tsx": 'import "../neural/tab";\nimport "../warroom/screen";\nimport "../bridge/b";',
  "e2e/check.mjs": 'import "../neural/tab";',
  "vite.config.ts": 'import "./shell/app";',
};

// [case, files added to the sound page, the breach reported]
const BREACHES: [string, Record<string, string>, string][] = [
  ["a tab imports another tab", { "warroom/w.ts": 'import { t } from "../neural/tab";' }, 'warroom/w.ts: imports "../neural/tab" (neural): a tab imports only'],
  ["a tab imports the shell", { "neural/u.ts": 'import "../shell/app";' }, 'neural/u.ts: imports "../shell/app" (shell): a tab imports only'],
  ["a tab reaches another by a dynamic import", { "studio/s.ts": 'const w = () => import("../warroom/screen");' }, 'studio/s.ts: imports "../warroom/screen" (warroom)'],
  [
    "the bridge imports a lib type",
    { "bridge/c.ts": 'import type { I } from "../lib/x/i";' },
    'bridge/c.ts: imports "../lib/x/i" (lib/x): bridge, audit and styles import nothing else',
  ],
  ["the bridge re-exports from the shell", { "bridge/d.ts": 'export * from "../shell/app";' }, 'bridge/d.ts: imports "../shell/app" (shell)'],
  ["audit imports the bridge", { "audit/e.ts": 'import "../bridge/a";' }, 'audit/e.ts: imports "../bridge/a" (bridge)'],
  ["a lib imports a tab", { "lib/y/m.ts": 'import "../../neural/tab";' }, 'lib/y/m.ts: imports "../../neural/tab" (neural): a lib folder imports only'],
  ["two lib folders import each other", { "lib/y/m.ts": 'import "../x/i";' }, "lib folders import each other in a cycle: lib/x → lib/y → lib/x"],
  ["a folder outside every layer", { "widgets/w.ts": "" }, 'widgets/w.ts: the folder "widgets" belongs to no page layer'],
  ["an import out of the page", { "neural/v.ts": 'import "../../desktop/tool";' }, 'neural/v.ts: imports "../../desktop/tool", which lies outside'],
  [
    "a tab names its imports by a pattern",
    { "warroom/g.ts": 'const tabs = import.meta.glob("../neural/*.tsx");' },
    "warroom/g.ts:1: import.meta.glob: name each module the page imports",
  ],
  [
    "a tab imports a computed name",
    { "studio/c.ts": 'const name = "../warroom/screen";\nconst w = () => import(name);' },
    "studio/c.ts:2: an import() of a computed name: name each module the page imports",
  ],
  [
    "a tab reaches another by a module URL",
    { "studio/u.ts": 'const worker = new URL("../warroom/screen.ts", import.meta.url);' },
    'studio/u.ts: imports "../warroom/screen.ts" (warroom): a tab imports only',
  ],
  [
    "a tab reaches another by a package's name",
    { "package.json": '{ "name": "page", "exports": { "./*": "./*" } }', "studio/p.ts": 'import "page/warroom/screen.ts";' },
    'studio/p.ts: imports "page/warroom/screen.ts" (warroom): a tab imports only',
  ],
];

const made: string[] = [];

/** A page of these files, and symbolic links (path → target, relative to the link's folder). */
function page(files: Record<string, string>, links: Record<string, string> = {}): string {
  const root = mkdtempSync(join(tmpdir(), "orvik-layers-"));
  made.push(root);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  for (const [path, target] of Object.entries(links)) symlinkSync(target, join(root, path));
  return root;
}

function runScript(root: string) {
  const run = spawnSync(process.execPath, [SCRIPT, root], { encoding: "utf8" });
  return { status: run.status, stdout: run.stdout, stderr: run.stderr };
}

afterEach(() => {
  for (const root of made.splice(0)) rmSync(root, { recursive: true, force: true });
});

describe("page import check", () => {
  it("passes a page whose layers point down", () => {
    expect(checkPageImports(page(SOUND))).toEqual([]);
  });

  it.each(BREACHES)("fails when %s", (_case, added, breach) => {
    const problems = checkPageImports(page({ ...SOUND, ...added }));
    expect(problems).toHaveLength(1);
    expect(problems[0]).toContain(breach);
  });

  // [case, the tab list written (none: no list), files added to the sound page, the breaches reported]
  const LISTS: [string, string | undefined, Record<string, string>, string[]][] = [
    [
      "a folder it names is a tab",
      tabList("neural", "warroom", "studio", "widgets"),
      { "widgets/w.ts": 'import "../neural/tab";' },
      ['widgets/w.ts: imports "../neural/tab" (neural): a tab imports only bridge, audit, styles and lib, never another tab or the shell'],
    ],
    [
      "a folder it leaves out is in no layer",
      tabList("neural", "studio"),
      {},
      ['shell/app.tsx: imports "../warroom/screen", which lies outside the page\'s layers', 'warroom/screen.ts: the folder "warroom" belongs to no page layer'],
    ],
    ["a tab it names has its folder", tabList("neural", "warroom", "studio", "cao"), {}, ['shell/tabList.ts: the tab "cao" has no folder cao/']],
    [
      "it imports nothing",
      'import { ids } from "./ids";\nexport const TAB_LIST = ids;\n',
      { "shell/ids.ts": 'export const ids = [{ id: "neural" }];' },
      ["shell/tabList.ts: the tab list is plain data that imports nothing (require is not defined)"],
    ],
    ["it lists tabs", "export const TAB_LIST = { neural: {} };\n", {}, ["shell/tabList.ts: TAB_LIST is not a list of tabs, each with its id"]],
    ["without it no folder is a tab", undefined, {}, ["shell/tabList.ts: no tab list, so no folder is a tab"]],
  ];

  it.each(LISTS)("reads the tabs from the tab list: %s", (_case, list, added, breaches) => {
    const { "shell/tabList.ts": _sound, ...files } = { ...SOUND, ...added };
    const problems = checkPageImports(page(list === undefined ? files : { ...files, "shell/tabList.ts": list }));
    expect(problems.sort()).toEqual(breaches);
  });

  const ONE_TAB = "lib is for what two tabs share";
  // [case, files added to the sound page, the lib folders not yet moved, the breaches reported]
  const SHARING: [string, Record<string, string>, string[], string[]][] = [
    ["a lib folder one tab uses", { "lib/z/z.ts": "", "neural/z.ts": 'import "../lib/z/z";' }, [], [`lib/z: used by one tab only (neural): ${ONE_TAB}, so it moves into neural/`]],
    [
      "a lib folder only a test uses",
      { "lib/z/z.ts": "", "neural/z.test.ts": 'import "../lib/z/z";', "studio/z.test.ts": 'import "../lib/z/z";' },
      [],
      [`lib/z: used by no tab: ${ONE_TAB}`],
    ],
    ["a lib folder the tabs reach through a lib file", { "lib/z/z.ts": "", "lib/x/i.ts": `${SOUND["lib/x/i.ts"]}\nimport "../z/z";` }, [], []],
    ["a lib folder behind a lib file no tab imports", { "lib/z/z.ts": "", "lib/x/unused.ts": 'import "../z/z";' }, [], [`lib/z: used by no tab: ${ONE_TAB}`]],
    ["a lib folder a tab and the shell use", { "lib/z/z.ts": "", "neural/z.ts": 'import "../lib/z/z";', "shell/z.ts": 'import "../lib/z/z";' }, [], []],
    ["a lib folder one tab uses, not yet moved", { "lib/z/z.ts": "", "neural/z.ts": 'import "../lib/z/z";' }, ["lib/z"], []],
    [
      "a folder not yet moved that two tabs use",
      { "lib/z/z.ts": "", "neural/z.ts": 'import "../lib/z/z";', "studio/z.ts": 'import type { Z } from "../lib/z/z";' },
      ["lib/z"],
      ["lib/z: on the list of lib folders not yet moved, but two tabs use it: take it off the list"],
    ],
    ["a folder not yet moved that is gone", {}, ["lib/gone"], ["lib/gone: on the list of lib folders not yet moved, but there is no such folder: take it off the list"]],
  ];

  it.each(SHARING)("holds lib to what two tabs share: %s", (_case, added, notYetMoved, breaches) => {
    expect(checkPageImports(page({ ...SOUND, ...added }), notYetMoved)).toEqual(breaches);
  });

  it("reads page code named as a test or benchmark as page code", () => {
    const problems = checkPageImports(page({ ...SOUND, "neural/fast.bench.ts": 'export * from "../warroom/screen";', "neural/uses.ts": 'import "./fast.bench";' }));
    expect(problems).toEqual([
      'neural/uses.ts: imports "./fast.bench" (neural/fast.bench.ts), named as a test or benchmark: page code has a page name',
      'neural/fast.bench.ts: imports "../warroom/screen" (warroom): a tab imports only bridge, audit, styles and lib, never another tab or the shell',
    ]);
  });

  it("follows a symbolic link to the folder or file it stands for", () => {
    const rule = "a tab imports only bridge, audit, styles and lib, never another tab or the shell";
    const folder = checkPageImports(page({ ...SOUND, "warroom/x.ts": 'import "./shared/tab";' }, { "warroom/shared": "../neural" }));
    expect(folder).toEqual([`warroom/x.ts: imports "./shared/tab" (neural): ${rule}`]);
    const file = checkPageImports(page({ ...SOUND, "warroom/y.ts": 'import "./tab";' }, { "warroom/tab.tsx": "../neural/tab.tsx" }));
    expect(file).toEqual([`warroom/y.ts: imports "./tab" (neural): ${rule}`]);
  });

  it("passes the page itself", () => {
    expect(checkPageImports(WEB, NOT_YET_MOVED)).toEqual([]);
  });

  it("as a program, fails with the breaches and passes a sound page", () => {
    const failed = runScript(page({ ...SOUND, ...BREACHES[0][1] }));
    expect(failed.status).toBe(1);
    expect(failed.stderr.trim().split("\n")).toEqual([
      'warroom/w.ts: imports "../neural/tab" (neural): a tab imports only bridge, audit, styles and lib, never another tab or the shell',
      "page imports: 1 breach(es) of the layer rule (docs/architecture.md, Page layers)",
    ]);
    expect(runScript(page(SOUND))).toEqual({ status: 0, stdout: "page imports: every layer points down\n", stderr: "" });
    // two node processes that each load the TypeScript compiler: seconds on a loaded machine
  }, 60_000);
});
