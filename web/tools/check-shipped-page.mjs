// Fails when the shipped page carries a test hook: the globals the checks
// read (window.__warMusic, __ivStage, __neuralDebug, __neuralPerf) or the
// event that changes the neural stage's test settings.
// They are compiled in only where the page is built for tests (testHooks.d.ts).
//
// Usage: node tools/check-shipped-page.mjs [folder]   (folder: the built page, web/dist)
import { readdirSync, readFileSync } from "node:fs";
import { join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

export const TEST_HOOK_NAMES = ["__warMusic", "__ivStage", "__neuralDebug", "__neuralPerf", "neural-debug-change"];

const TEXT = /\.(js|mjs|cjs|html|css|json|map)$/;

function* textFiles(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) yield* textFiles(path);
    else if (TEXT.test(entry.name)) yield path;
  }
}

/** Every test hook found under folder, one line each; empty when the page carries none. */
export function checkShippedPage(folder) {
  const problems = [];
  for (const file of textFiles(folder)) {
    const text = readFileSync(file, "latin1");
    const found = TEST_HOOK_NAMES.filter((name) => text.includes(name));
    if (found.length > 0) problems.push(`${relative(folder, file).split(sep).join("/")}: ${found.join(", ")}`);
  }
  return problems;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const folder = resolve(process.argv[2] ?? fileURLToPath(new URL("../dist", import.meta.url)));
  const problems = checkShippedPage(folder);
  for (const line of problems) console.error(line);
  if (problems.length) {
    console.error(`shipped page: test hooks in ${problems.length} file(s); they belong in test builds only (testHooks.d.ts)`);
    process.exit(1);
  }
  console.log("shipped page: no test hooks");
}
