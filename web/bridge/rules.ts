// The tests the contract's argument rules are written in (the rules
// themselves are generated from contract/contract.json into
// ./generated/rules), and the two checks it names that are more than a test.
import { checkBlueprintPayload } from "./blueprintCheck";
import { field, isNonBlank, isText, present } from "./values";

export type Args = readonly unknown[];
/** One rule over the argument list: nothing when it passes, else its text. */
export type Rule = (args: Args) => string | undefined;

export const rule =
  (passes: (args: Args) => boolean, text: string): Rule =>
  (args) =>
    passes(args) ? undefined : text;

/** "When not empty": not absent, null, false or the empty text. */
export function notEmpty(v: unknown): boolean {
  return present(v) && v !== false && v !== "";
}

export function startsHttp(v: unknown): boolean {
  return isText(v) && (v.startsWith("http://") || v.startsWith("https://"));
}

/** A text with something besides white space, at most `max` characters. */
export function textUpTo(v: unknown, max: number): boolean {
  return isNonBlank(v) && v.length <= max;
}

/** Any text of at most `max` characters, the empty one included. */
export function textAtMost(v: unknown, max: number): boolean {
  return isText(v) && v.length <= max;
}

export function nonEmptyText(v: unknown): boolean {
  return isText(v) && v.length > 0;
}

export const isBoolean = (v: unknown): boolean => typeof v === "boolean";

export const isNumber = (v: unknown): boolean => typeof v === "number";

export function numberBetween(v: unknown, min: number, max: number): boolean {
  return typeof v === "number" && v >= min && v <= max;
}

/** A text whose length without the white space at its ends lies between the two. */
export function trimmedLength(v: unknown, min: number, max: number): boolean {
  return isText(v) && v.trim().length >= min && v.trim().length <= max;
}

/** A list of at most `items` texts, each at most `length` characters. */
export function textList(v: unknown, items: number, length: number): boolean {
  return Array.isArray(v) && v.length <= items && v.every((g) => isText(g) && g.length <= length);
}

export function oneOf(v: unknown, allowed: readonly string[]): boolean {
  return allowed.includes(v as string);
}

/** A text that is one of `allowed` in upper case. */
export function oneOfUpper(v: unknown, allowed: readonly string[]): boolean {
  return isText(v) && allowed.includes(v.toUpperCase());
}

export function matches(v: unknown, pattern: RegExp): boolean {
  return isText(v) && pattern.test(v);
}

/** A relative endpoint path: no "..", no "//", at most 256 characters, only the pattern's characters. */
export function endpointPath(path: unknown, pattern: RegExp): boolean {
  return isText(path) && path.startsWith("/") && path.length <= 256 && !path.includes("..") && !path.includes("//") && pattern.test(path);
}

const SETTINGS_KEYS = new Set(["theme", "notificationsEnabled", "minimizeToTray", "apiBaseUrl", "tenantId", "dataMode", "layout"]);

/** The checks a rule of the contract names by `check`. */
export const CHECKS = {
  /** The settings patch names only settings; its object-ness is checked before. */
  settingsKeys: (a: Args) => {
    const unknown = Object.keys(a[0] as object).find((k) => !SETTINGS_KEYS.has(k));
    return unknown === undefined ? undefined : `app_set_config 未知字段 ${unknown}`;
  },
  blueprintPayload: (a: Args) => checkBlueprintPayload(field(a[0], "payload")),
} satisfies Record<string, Rule>;
