// Building blocks of the bridge's own argument checks; the command table
// (commands.ts) puts them together per command.
import { TEXTS } from "./generated/contract";
import { field, isNonBlank, isObject, isPlainObject, isText, present } from "./values";

export type Args = readonly unknown[];
/** One rule over the argument list: nothing when it passes, else its text. */
export type Rule = (args: Args) => string | undefined;

export const rule =
  (passes: (args: Args) => boolean, text: string): Rule =>
  (args) =>
    passes(args) ? undefined : text;

/** A field of the first argument. */
export const of = (key: string) => (args: Args) => field(args[0], key);

/** "When not empty": not absent, null, false or the empty text. */
export function notEmpty(v: unknown): boolean {
  return present(v) && v !== false && v !== "";
}

export function startsHttp(v: unknown): boolean {
  return isText(v) && (v.startsWith("http://") || v.startsWith("https://"));
}

export function textUpTo(v: unknown, max: number): boolean {
  return isNonBlank(v) && v.length <= max;
}

export const isBoolean = (v: unknown): boolean => typeof v === "boolean";

/** Passes when the value is absent or null, else when it passes the test. */
export function whenPresent(get: (args: Args) => unknown, test: (v: unknown) => boolean) {
  return (args: Args) => {
    const v = get(args);
    return !present(v) || test(v);
  };
}

/** A relative endpoint path: no "..", no "//", at most 256 characters, only the pattern's characters. */
export function pathRule(pattern: RegExp) {
  return (args: Args) => {
    const path = field(args[0], "path");
    return (
      isText(path) &&
      path.startsWith("/") &&
      path.length <= 256 &&
      !path.includes("..") &&
      !path.includes("//") &&
      pattern.test(path)
    );
  };
}

export const METHOD_TEXT = "method 非法（仅 GET/POST/PATCH/DELETE）";
export const HTTP_METHODS = ["GET", "POST", "PATCH", "DELETE"];

/** A no-argument method: the list must be empty (the bridge's own methods always pass one). */
export const noArgument = (text: string): Rule => rule((a) => a.length === 0, text);

export const base: Rule = rule((a) => isObject(a[0]) && startsHttp(field(a[0], "baseUrl")), "需要 baseUrl(http/s)");
export const tenant: Rule = rule((a) => isNonBlank(field(a[0], "tenantId")), "需要 tenantId");
export const runKey: Rule = rule((a) => isNonBlank(field(a[0], "runKey")), "需要 runKey");
export const artifactId: Rule = rule((a) => isNonBlank(field(a[0], "artifactId")), "需要 artifactId");
export const acceptChanged: Rule = rule(whenPresent(of("acceptChanged"), isBoolean), "acceptChanged 需布尔");
export const goalText: Rule = rule((a) => textUpTo(field(a[0], "goalText"), 4000), TEXTS.goalTextLength);
export const blueprintId: Rule = rule((a) => textUpTo(field(a[0], "blueprintId"), 128), TEXTS.blueprintIdLength);
export const body: Rule = rule(whenPresent(of("body"), isPlainObject), "body 需对象");
export const handleId: Rule = rule((a) => isText(a[0]) && a[0].length > 0, "需要 handleId");
export const purpose: Rule = rule((a) => a[0] === "cmdcenter" || a[0] === "capabilities_read", "purpose 取值受限（cmdcenter/capabilities_read）");

export const handle = (text: string): Rule => rule((a) => present(a[0]) && typeof field(a[0], "handle") === "number", text);

/** A stream's audio chunk: a handle and non-empty base64 PCM. */
export const pcm: readonly Rule[] = [
  handle("需要 { handle, pcm_base64 }"),
  rule((a) => isText(field(a[0], "pcm_base64")) && (field(a[0], "pcm_base64") as string).length > 0, "pcm_base64 需非空字符串"),
];

/** The neural reads: here a tenant of blanks counts as given. */
export const snapshot: readonly Rule[] = [
  rule(
    (a) => present(a[0]) && isText(field(a[0], "baseUrl")) && isText(field(a[0], "tenantId")) && (field(a[0], "tenantId") as string).length > 0,
    "需要 baseUrl/tenantId",
  ),
  rule((a) => startsHttp(field(a[0], "baseUrl")), "baseUrl 必须 http(s)"),
];

export const capabilityWithName = (v: unknown): boolean => isPlainObject(v) && isNonBlank(v.name);
