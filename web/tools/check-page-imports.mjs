// Fails when a page module imports against the page's layers, which only
// point down:
//   bottom  bridge, audit, styles  import nothing else of the page
//   lib/<concern>                  the bottom and other lib folders, without a cycle between lib folders
//   tabs                           the bottom and lib, never another tab or the shell;
//                                  the folders the tab list names (shell/tabList.ts)
//   shell                          anything below (it mounts the tabs)
// A lib folder holds what two tabs share (the shell counts as one): used,
// directly or through other lib files, by fewer, it moves into its tab,
// unless it is on the list of folders not yet moved. A folder's files may
// import each other. Files at the top of web/ are build
// configuration; e2e/ and tools/ are not page. Test and benchmark files may
// import what they test, unless page code imports them: then they are page
// code and say so. Static, type-only, re-exporting and dynamic imports and
// module URLs (`new URL("…", import.meta.url)`) all count, each resolved as
// TypeScript resolves it, through symbolic links to the file itself. What no
// reader can follow fails: an import() of a computed name and
// import.meta.glob.
//
// Usage: node tools/check-page-imports.mjs [root]   (root: the web folder)
import { existsSync, readdirSync, readFileSync, realpathSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { runInNewContext } from "node:vm";
import ts from "typescript";

const BOTTOM = ["bridge", "audit", "styles"];
const TAB_LIST = "shell/tabList.ts";
const NOT_PAGE = new Set(["node_modules", "dist", "test-results", "e2e", "tools"]);
const SOURCE = /\.(ts|tsx|mts|cts|js|jsx|mjs|cjs)$/;
const TEST = /\.(test|bench)\.[cm]?[jt]sx?$/;
// As tsconfig.json resolves the page's modules.
const RESOLUTION = {
  module: ts.ModuleKind.ESNext,
  moduleResolution: ts.ModuleResolutionKind.Bundler,
  allowImportingTsExtensions: true,
  resolveJsonModule: true,
  allowJs: true,
  jsx: ts.JsxEmit.ReactJSX,
};

/**
 * This page's lib folders used by one tab only, still to be moved into it:
 * the rule skips them. This list only shrinks; a folder on it that two tabs
 * use, or that is gone, fails until it leaves (one a line, so each leaves on
 * a line of its own).
 */
// prettier-ignore
export const NOT_YET_MOVED = [
];

const RULES = {
  bottom: "bridge, audit and styles import nothing else of the page",
  lib: "a lib folder imports only bridge, audit, styles and other lib folders",
  tab: "a tab imports only bridge, audit, styles and lib, never another tab or the shell",
};

/** The layer unit of a path inside the root ("bridge", "lib/neural-graph", "warroom", "shell"), or nothing for a top-level file. */
function unitOf(rel) {
  const parts = rel.split("/");
  if (parts.length === 1) return undefined;
  if (parts[0] === "lib") return parts.length > 2 ? `lib/${parts[1]}` : "lib";
  return parts[0];
}

/**
 * The tabs' folders: the ids of the tab list, a module of plain data that
 * imports nothing, run here as it is written. { tabs } or { problem }.
 */
function tabFolders(root) {
  const file = join(root, TAB_LIST);
  if (!existsSync(file)) return { problem: `${TAB_LIST}: no tab list, so no folder is a tab` };
  const { outputText } = ts.transpileModule(readFileSync(file, "utf8"), { compilerOptions: { module: ts.ModuleKind.CommonJS } });
  const module = { exports: {} };
  try {
    runInNewContext(outputText, { module, exports: module.exports }, { filename: file });
  } catch (err) {
    return { problem: `${TAB_LIST}: the tab list is plain data that imports nothing (${err.message})` };
  }
  const list = module.exports.TAB_LIST;
  if (!Array.isArray(list) || !list.every((tab) => typeof tab?.id === "string")) return { problem: `${TAB_LIST}: TAB_LIST is not a list of tabs, each with its id` };
  return { tabs: list.map((tab) => tab.id) };
}

function kindOf(unit, tabs) {
  if (BOTTOM.includes(unit)) return "bottom";
  if (tabs.includes(unit)) return "tab";
  if (unit === "shell") return "shell";
  if (unit.startsWith("lib/")) return "lib";
  return undefined;
}

function allowed(fromKind, toKind) {
  if (fromKind === "shell") return true;
  if (fromKind === "bottom") return false;
  return toKind === "bottom" || toKind === "lib";
}

/** Every source file of the page's folders, symbolic links not followed (what they reach is checked where it lives). */
function* sourceFiles(root, folder = root) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!(folder === root && NOT_PAGE.has(entry.name))) yield* sourceFiles(root, path);
    } else if (entry.isFile() && SOURCE.test(entry.name)) {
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

const literalText = (node) => (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node) ? node.text : undefined);
const isImportMeta = (node) => ts.isMetaProperty(node) && node.keywordToken === ts.SyntaxKind.ImportKeyword && node.name.text === "meta";

/**
 * What a module imports, from its syntax tree: { spec, line } for every named
 * module, { unreadable, line } for what names none the check can follow.
 */
function importsOf(file) {
  const text = readFileSync(file, "utf8");
  const source = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true);
  const found = [];
  const line = (node) => source.getLineAndCharacterOfPosition(node.getStart(source)).line + 1;
  const visit = (node) => {
    if ((ts.isImportDeclaration(node) || ts.isExportDeclaration(node)) && node.moduleSpecifier) {
      found.push({ spec: literalText(node.moduleSpecifier), line: line(node) });
    } else if (ts.isImportEqualsDeclaration(node) && ts.isExternalModuleReference(node.moduleReference)) {
      found.push({ spec: literalText(node.moduleReference.expression), line: line(node) });
    } else if (ts.isImportTypeNode(node) && ts.isLiteralTypeNode(node.argument)) {
      found.push({ spec: literalText(node.argument.literal), line: line(node) });
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const spec = node.arguments.length === 1 ? literalText(node.arguments[0]) : undefined;
      found.push(spec === undefined ? { unreadable: "an import() of a computed name", line: line(node) } : { spec, line: line(node) });
    } else if (ts.isPropertyAccessExpression(node) && isImportMeta(node.expression) && node.name.text.startsWith("glob")) {
      found.push({ unreadable: `import.meta.${node.name.text}`, line: line(node) });
    } else if (ts.isElementAccessExpression(node) && isImportMeta(node.expression)) {
      found.push({ unreadable: "import.meta read by a computed name", line: line(node) });
    } else if (
      ts.isNewExpression(node) &&
      ts.isIdentifier(node.expression) &&
      node.expression.text === "URL" &&
      node.arguments?.length === 2 &&
      ts.isPropertyAccessExpression(node.arguments[1]) &&
      isImportMeta(node.arguments[1].expression) &&
      node.arguments[1].name.text === "url"
    ) {
      // a module URL: the bundler takes the file named into the page
      const spec = literalText(node.arguments[0]);
      found.push(spec === undefined ? { unreadable: "a module URL of a computed name", line: line(node) } : { spec, line: line(node) });
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  for (const ref of source.referencedFiles) found.push({ spec: ref.fileName.startsWith(".") ? ref.fileName : `./${ref.fileName}`, line: 1 });
  return found.filter((entry) => entry.unreadable || entry.spec !== undefined);
}

const real = (path) => (existsSync(path) ? realpathSync(path) : path);

/**
 * The file a module name reaches from file: as TypeScript resolves it, a
 * path without a module (a style sheet, ?raw text) as the bundler takes it,
 * symbolic links followed; nothing for a package's module.
 */
function resolveImport(spec, file) {
  const path = spec.split("?")[0];
  const resolved = ts.resolveModuleName(path, file, RESOLUTION, ts.sys).resolvedModule;
  if (resolved && !resolved.isExternalLibraryImport) return real(resolved.resolvedFileName);
  if (resolved) return undefined;
  if (path.startsWith(".") || path.startsWith("/")) return real(resolve(dirname(file), path));
  return undefined;
}

/**
 * The breaches of "lib is for what two tabs share": `imports` maps each page
 * file to the page files it imports, `unitOf` names a file's unit, `users` are
 * the units whose use counts (the tabs and the shell).
 */
function sharingProblems(imports, unitOfFile, isUser, notYetMoved) {
  const usersOf = new Map();
  const libFolders = new Set();
  for (const file of imports.keys()) {
    const unit = unitOfFile(file);
    if (unit?.startsWith("lib/")) libFolders.add(unit);
  }
  // each user's files, and every lib file they reach through lib files
  for (const [file] of imports) {
    const user = unitOfFile(file);
    if (!isUser(user)) continue;
    const reached = new Set();
    const todo = [...(imports.get(file) ?? [])];
    while (todo.length) {
      const next = todo.pop();
      const unit = unitOfFile(next);
      if (reached.has(next) || !unit?.startsWith("lib/")) continue;
      reached.add(next);
      if (!usersOf.has(unit)) usersOf.set(unit, new Set());
      usersOf.get(unit).add(user);
      todo.push(...(imports.get(next) ?? []));
    }
  }
  const problems = [];
  for (const folder of [...libFolders].sort()) {
    const users = [...(usersOf.get(folder) ?? [])].sort();
    if (users.length >= 2 || notYetMoved.includes(folder)) continue;
    problems.push(
      users.length === 0
        ? `${folder}: used by no tab: lib is for what two tabs share`
        : `${folder}: used by one tab only (${users[0]}): lib is for what two tabs share, so it moves into ${users[0]}/`,
    );
  }
  for (const folder of notYetMoved) {
    if (!libFolders.has(folder)) problems.push(`${folder}: on the list of lib folders not yet moved, but there is no such folder: take it off the list`);
    else if ((usersOf.get(folder)?.size ?? 0) >= 2) problems.push(`${folder}: on the list of lib folders not yet moved, but two tabs use it: take it off the list`);
  }
  return problems;
}

/** Every breach of the layer rule under root, one line each; empty when the layers hold. `notYetMoved`: the lib folders the sharing rule skips. */
export function checkPageImports(root, notYetMoved = []) {
  root = realpathSync(root);
  const { tabs, problem } = tabFolders(root);
  if (problem) return [problem];
  const problems = tabs.filter((tab) => !existsSync(join(root, tab))).map((tab) => `${TAB_LIST}: the tab "${tab}" has no folder ${tab}/`);
  const libGraph = new Map();
  const toRel = (path) => relative(root, path).split(sep).join("/");
  const inPage = (rel) => !rel.startsWith("../") && rel !== ".." && !NOT_PAGE.has(rel.split("/")[0]);
  // The page's own files; a test or benchmark file joins them once page code imports it.
  const todo = [...sourceFiles(root)].filter((file) => !TEST.test(file));
  const seen = new Set(todo);
  const imports = new Map();
  while (todo.length) {
    const file = todo.shift();
    const rel = toRel(file);
    const unit = unitOf(rel);
    if (unit === undefined) continue;
    const kind = kindOf(unit, tabs);
    if (!kind) {
      problems.push(`${rel}: the folder "${unit}" belongs to no page layer`);
      continue;
    }
    const targets = [];
    imports.set(file, targets);
    for (const entry of importsOf(file)) {
      if (entry.unreadable) {
        problems.push(`${rel}:${entry.line}: ${entry.unreadable}: name each module the page imports`);
        continue;
      }
      const { spec } = entry;
      const target = resolveImport(spec, file);
      if (target === undefined) continue; // a package
      const targetRel = toRel(target);
      const targetUnit = inPage(targetRel) ? unitOf(targetRel) : undefined;
      const targetKind = targetUnit && kindOf(targetUnit, tabs);
      if (!targetKind) {
        problems.push(`${rel}: imports "${spec}", which lies outside the page's layers`);
        continue;
      }
      targets.push(target);
      if (TEST.test(target)) {
        problems.push(`${rel}: imports "${spec}" (${targetRel}), named as a test or benchmark: page code has a page name`);
        if (!seen.has(target) && existsSync(target)) {
          seen.add(target);
          todo.push(target);
        }
      }
      if (targetUnit !== unit && !allowed(kind, targetKind)) {
        problems.push(`${rel}: imports "${spec}" (${targetUnit}): ${RULES[kind]}`);
      } else if (kind === "lib" && targetKind === "lib" && targetUnit !== unit) {
        if (!libGraph.has(unit)) libGraph.set(unit, new Set());
        libGraph.get(unit).add(targetUnit);
      }
    }
  }
  const cycle = findCycle(libGraph);
  if (cycle) problems.push(`lib folders import each other in a cycle: ${cycle.join(" → ")}`);
  const unitOfFile = (file) => unitOf(toRel(file));
  const isUser = (unit) => unit !== undefined && ["tab", "shell"].includes(kindOf(unit, tabs));
  problems.push(...sharingProblems(imports, unitOfFile, isUser, notYetMoved));
  return problems;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const page = realpathSync(fileURLToPath(new URL("..", import.meta.url)));
  const root = realpathSync(resolve(process.argv[2] ?? page));
  // the list names this page's folders, not another tree's
  const problems = checkPageImports(root, root === page ? NOT_YET_MOVED : []);
  for (const line of problems) console.error(line);
  if (problems.length) {
    console.error(`page imports: ${problems.length} breach(es) of the layer rule (docs/architecture.md, Page layers)`);
    process.exit(1);
  }
  console.log("page imports: every layer points down");
}
