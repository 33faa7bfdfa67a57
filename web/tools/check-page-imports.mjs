// Fails when a page module imports against the page's layers, which only
// point down:
//   bottom  bridge, audit, styles  import nothing else of the page
//   lib/<concern>                  the bottom and other lib folders, without a cycle between lib folders
//   tabs                           the bottom and lib, never another tab or the shell
//   shell                          anything below (it mounts the tabs)
// A folder's files may import each other. Test and benchmark files, e2e/ and
// tools/ may import what they test and are not looked at; files at the top of
// web/ are build configuration. Static, type-only, re-exporting and dynamic
// imports all count; package imports do not.
//
// Usage: node tools/check-page-imports.mjs [root]   (root: the web folder)
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

const BOTTOM = ["bridge", "audit", "styles"];
const TABS = ["neural", "warroom", "command", "studio", "desktop", "taskboard", "interview", "localagent"];
const NOT_PAGE = new Set(["node_modules", "dist", "test-results", "e2e", "tools"]);
const SOURCE = /\.(ts|tsx|mts|cts|js|jsx|mjs|cjs)$/;
const TEST = /\.(test|bench)\.[cm]?[jt]sx?$/;

const RULES = {
  bottom: "bridge, audit and styles import nothing else of the page",
  lib: "a lib folder imports only bridge, audit, styles and other lib folders",
  tab: "a tab imports only bridge, audit, styles and lib, never another tab or the shell",
};

/** The layer unit of a path inside the root ("bridge", "lib/neural", "warroom", "shell"), or nothing for a top-level file. */
function unitOf(rel) {
  const parts = rel.split("/");
  if (parts.length === 1) return undefined;
  if (parts[0] === "lib") return parts.length > 2 ? `lib/${parts[1]}` : "lib";
  return parts[0];
}

function kindOf(unit) {
  if (BOTTOM.includes(unit)) return "bottom";
  if (TABS.includes(unit)) return "tab";
  if (unit === "shell") return "shell";
  if (unit.startsWith("lib/")) return "lib";
  return undefined;
}

function allowed(fromKind, toKind) {
  if (fromKind === "shell") return true;
  if (fromKind === "bottom") return false;
  return toKind === "bottom" || toKind === "lib";
}

function* sourceFiles(root, folder = root) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!(folder === root && NOT_PAGE.has(entry.name))) yield* sourceFiles(root, path);
    } else if (SOURCE.test(entry.name) && !TEST.test(entry.name)) {
      yield path;
    }
  }
}

/** The first cycle in a graph of unit → set of units, as a list that starts and ends on the same unit. */
function findCycle(graph) {
  const state = new Map();
  const stack = [];
  const visit = (unit) => {
    state.set(unit, "open");
    stack.push(unit);
    for (const next of [...(graph.get(unit) ?? [])].sort()) {
      if (state.get(next) === "open") return [...stack.slice(stack.indexOf(next)), next];
      if (!state.has(next)) {
        const found = visit(next);
        if (found) return found;
      }
    }
    stack.pop();
    state.set(unit, "done");
    return undefined;
  };
  for (const unit of [...graph.keys()].sort()) {
    if (!state.has(unit)) {
      const found = visit(unit);
      if (found) return found;
    }
  }
  return undefined;
}

/** Every breach of the layer rule under root, one line each; empty when the layers hold. */
export function checkPageImports(root) {
  const problems = [];
  const libGraph = new Map();
  const toRel = (path) => relative(root, path).split(sep).join("/");
  for (const file of sourceFiles(root)) {
    const rel = toRel(file);
    const unit = unitOf(rel);
    if (unit === undefined) continue;
    const kind = kindOf(unit);
    if (!kind) {
      problems.push(`${rel}: the folder "${unit}" belongs to no page layer`);
      continue;
    }
    const { importedFiles } = ts.preProcessFile(readFileSync(file, "utf8"), true, true);
    for (const { fileName: spec } of importedFiles) {
      if (!spec.startsWith(".")) continue;
      const target = toRel(resolve(dirname(file), spec.split("?")[0]));
      const targetUnit = target.startsWith("../") ? undefined : unitOf(target);
      const targetKind = targetUnit && kindOf(targetUnit);
      if (!targetKind) {
        problems.push(`${rel}: imports "${spec}", which lies outside the page's layers`);
      } else if (targetUnit !== unit && !allowed(kind, targetKind)) {
        problems.push(`${rel}: imports "${spec}" (${targetUnit}): ${RULES[kind]}`);
      } else if (kind === "lib" && targetKind === "lib" && targetUnit !== unit) {
        if (!libGraph.has(unit)) libGraph.set(unit, new Set());
        libGraph.get(unit).add(targetUnit);
      }
    }
  }
  const cycle = findCycle(libGraph);
  if (cycle) problems.push(`lib folders import each other in a cycle: ${cycle.join(" → ")}`);
  return problems;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const root = resolve(process.argv[2] ?? fileURLToPath(new URL("..", import.meta.url)));
  const problems = checkPageImports(root);
  for (const line of problems) console.error(line);
  if (problems.length) {
    console.error(`page imports: ${problems.length} breach(es) of the layer rule (docs/architecture.md, Page layers)`);
    process.exit(1);
  }
  console.log("page imports: every layer points down");
}
