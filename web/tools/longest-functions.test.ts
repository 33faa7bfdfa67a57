// The limit on a function's length as the page's lint holds it, over paths
// of the page, and the report of the longest over a small tree written here.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";
import { afterEach, describe, expect, it } from "vitest";
import { longestFunctions, NOT_YET_SPLIT, report } from "./longest-functions.mjs";

const WEB = fileURLToPath(new URL("..", import.meta.url));

/** A function `name` of exactly `lines` lines, a third of them blank and a third comments: all count. */
function fn(name: string, lines: number): string {
  const body = Array.from({ length: lines - 2 }, (_, i) => ["", "  // why", `  void ${i};`][i % 3]);
  return [`export function ${name}() {`, ...body, "}", ""].join("\n");
}

async function limitBreaches(path: string, text: string): Promise<string[]> {
  const [result] = await new ESLint({ cwd: WEB }).lintText(text, { filePath: join(WEB, path) });
  return result.messages.filter((m) => m.ruleId === "max-lines-per-function").map((m) => m.message);
}

describe("the lint's limit on a function's length", () => {
  // [path, the function's lines, what the lint says]
  const CASES: [string, number, "fails" | "passes"][] = [
    ["bridge/invoke.ts", 81, "fails"],
    ["bridge/invoke.ts", 80, "passes"],
    ["lib/failure/Explain.tsx", 81, "fails"],
    ["tools/check.mjs", 81, "fails"],
    ["vite.config.ts", 81, "fails"],
    ["bridge/invoke.test.ts", 200, "passes"],
    ["lib/render/frameLoop.bench.ts", 200, "passes"],
    ["e2e/checks/command.mjs", 200, "passes"],
  ];
  it.each(CASES)("%s, a function of %i lines: %s", async (path, lines, verdict) => {
    const breaches = await limitBreaches(path, fn("f", lines));
    expect(breaches).toEqual(verdict === "fails" ? [`Function 'f' has too many lines (${lines}). Maximum allowed is 80.`] : []);
  });

  it("skips the folders not yet split", async () => {
    for (const folder of NOT_YET_SPLIT) expect(await limitBreaches(`${folder}/Long.tsx`, fn("f", 200))).toEqual([]);
  });
});

describe("the report of the longest function", () => {
  const made: string[] = [];
  afterEach(() => {
    for (const root of made.splice(0)) rmSync(root, { recursive: true, force: true });
  });

  function tree(files: Record<string, string>): string {
    const root = mkdtempSync(join(tmpdir(), "orvik-longest-"));
    made.push(root);
    for (const [path, text] of Object.entries(files)) {
      mkdirSync(dirname(join(root, path)), { recursive: true });
      writeFileSync(join(root, path), text);
    }
    return root;
  }

  it("counts the folders not yet split too, and never tests, browser checks or what is built", async () => {
    const root = tree({
      "command/plan.ts": fn("plan", 30),
      "command/Panel.tsx": `export function Panel() {\n  const rows = [1, 2].map((n) => {\n    return <li key={n}>{n}</li>;\n  });\n  return <ul>{rows}</ul>;\n}\n`,
      "later/Long.tsx": fn("Long", 90),
      "command/plan.test.ts": fn("cases", 300),
      "e2e/check.mjs": fn("check", 300),
      "dist/page.js": fn("bundle", 300),
    });
    const functions = await longestFunctions(root);
    expect(functions).toEqual([
      { name: "Function 'Long'", file: "later/Long.tsx", line: 1, lines: 90 },
      { name: "Function 'plan'", file: "command/plan.ts", line: 1, lines: 30 },
      { name: "Function 'Panel'", file: "command/Panel.tsx", line: 1, lines: 6 },
      { name: "Arrow function", file: "command/Panel.tsx", line: 2, lines: 3 },
    ]);
    expect(report(functions, ["later", "done"])).toEqual([
      "longest page function: Function 'Long', later/Long.tsx:1, 90 lines (limit 80, eslint.config.js)",
      "  where the limit holds: Function 'plan', command/plan.ts:1, 30 lines",
      "  later/ not yet split: Function 'Long', later/Long.tsx:1, 90 lines",
    ]);
  });
});
