// Prints the page's longest function, its file and its length, counted as the
// lint's limit counts (eslint.config.js), over the same code and the folders
// not yet split under the limit too; then each such folder's longest, so what
// is left to split shows.
//
// Usage: node tools/longest-functions.mjs [root]   (root: the web folder)
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";
import tseslint from "typescript-eslint";
import { MAX_FUNCTION_LINES, NOT_LINTED, NOT_YET_SPLIT, PRODUCT_CODE } from "../eslint.config.js";

const MESSAGE = /^(.*) has too many lines \((\d+)\)/;

/** Every function of the code the limit holds and the folders not yet split, longest first: { name, file, line, lines }. */
export async function longestFunctions(root) {
  const eslint = new ESLint({
    cwd: root,
    overrideConfigFile: true,
    overrideConfig: [
      { ignores: NOT_LINTED },
      {
        files: PRODUCT_CODE.files,
        ignores: PRODUCT_CODE.ignores,
        languageOptions: { parser: tseslint.parser },
        // with no room at all the rule names every function and its length
        rules: { "max-lines-per-function": ["warn", { max: 0 }] },
      },
    ],
    errorOnUnmatchedPattern: false,
  });
  const functions = [];
  for (const result of await eslint.lintFiles(["."])) {
    const file = resolve(result.filePath).slice(resolve(root).length + 1);
    for (const message of result.messages) {
      const found = message.ruleId === "max-lines-per-function" && MESSAGE.exec(message.message);
      if (found) functions.push({ name: found[1], file, line: message.line, lines: Number(found[2]) });
      else if (message.fatal) throw new Error(`${file}:${message.line}: ${message.message}`);
    }
  }
  return functions.sort((a, b) => b.lines - a.lines || a.file.localeCompare(b.file) || a.line - b.line);
}

export { NOT_YET_SPLIT };

const inFolder = (file, folder) => file.startsWith(`${folder}/`);
const where = (f) => `${f.name}, ${f.file}:${f.line}, ${f.lines} lines`;

/** The report's lines: the longest function of all, then each folder not yet split with its longest. */
export function report(functions, notYetSplit = NOT_YET_SPLIT) {
  if (!functions.length) return ["longest page function: none found"];
  const lines = [`longest page function: ${where(functions[0])} (limit ${MAX_FUNCTION_LINES}, eslint.config.js)`];
  const checked = functions.find((f) => !notYetSplit.some((folder) => inFolder(f.file, folder)));
  if (checked && checked !== functions[0]) lines.push(`  where the limit holds: ${where(checked)}`);
  for (const folder of notYetSplit) {
    const longest = functions.find((f) => inFolder(f.file, folder));
    if (longest) lines.push(`  ${folder}/ not yet split: ${where(longest)}`);
  }
  return lines;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = resolve(process.argv[2] ?? fileURLToPath(new URL("..", import.meta.url)));
  for (const line of report(await longestFunctions(root))) console.log(line);
}
