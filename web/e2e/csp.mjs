// Reads the desktop build's content security policy out of its C++ source, so
// the browser test serves the page under exactly the policy the shell sends.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

export const POLICY_SOURCE = fileURLToPath(new URL("../../desktop/src/startup/build_context.cpp", import.meta.url));

const STRING_LITERAL = /"((?:[^"\\]|\\.)*)"/y;

/** Evaluates a C++ expression made of string literals and known string constants joined by "+". */
function evaluate(expr, constants) {
  let out = "";
  let i = 0;
  while (i < expr.length) {
    const c = expr[i];
    if (/\s|\+/.test(c)) {
      i++;
      continue;
    }
    if (c === '"') {
      STRING_LITERAL.lastIndex = i;
      const m = STRING_LITERAL.exec(expr);
      if (!m) throw new Error(`unterminated string literal in: ${expr}`);
      out += JSON.parse(`"${m[1]}"`);
      i = STRING_LITERAL.lastIndex;
      continue;
    }
    const ident = /^[A-Za-z_]\w*/.exec(expr.slice(i));
    if (!ident || !(ident[0] in constants)) throw new Error(`cannot evaluate policy expression near: ${expr.slice(i, i + 40)}`);
    out += constants[ident[0]];
    i += ident[0].length;
  }
  return out;
}

/** The text from `start` up to the first ";" that is not inside a string literal. */
function statementFrom(body, start) {
  let inString = false;
  for (let i = start; i < body.length; i++) {
    const c = body[i];
    if (inString) {
      if (c === "\\") i++;
      else if (c === '"') inString = false;
    } else if (c === '"') inString = true;
    else if (c === ";") return body.slice(start, i);
  }
  throw new Error("statement without an end");
}

export function readDesktopPolicy(source = readFileSync(POLICY_SOURCE, "utf8")) {
  const fn = /std::string\s+content_security_policy\s*\(\s*\)\s*\{([\s\S]*?)\n\}/.exec(source);
  if (!fn) throw new Error(`content_security_policy() not found in ${POLICY_SOURCE}`);
  const constants = {};
  for (const m of fn[1].matchAll(/const\s+std::string\s+(\w+)\s*=/g)) {
    constants[m[1]] = evaluate(statementFrom(fn[1], m.index + m[0].length), constants);
  }
  const ret = /\breturn\b/.exec(fn[1]);
  if (!ret) throw new Error("content_security_policy() has no return");
  const policy = evaluate(statementFrom(fn[1], ret.index + ret[0].length), constants);
  if (!policy.includes("default-src")) throw new Error(`unexpected policy: ${policy}`);
  return policy;
}
