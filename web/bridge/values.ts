// Small shape tests shared by the argument checks and the builders.

export type Rec = Record<string, unknown>;

/** Not null and not absent. */
export function present(v: unknown): boolean {
  return v !== undefined && v !== null;
}

/** Any object, lists included. */
export function isObject(v: unknown): v is Rec {
  return typeof v === "object" && v !== null;
}

/** An object that is not a list. */
export function isPlainObject(v: unknown): v is Rec {
  return isObject(v) && !Array.isArray(v);
}

export function isText(v: unknown): v is string {
  return typeof v === "string";
}

/** A text that is not empty after trimming. */
export function isNonBlank(v: unknown): v is string {
  return isText(v) && v.trim().length > 0;
}

/** A field of an object, or undefined when the holder is no object. */
export function field(holder: unknown, key: string): unknown {
  return isObject(holder) ? holder[key] : undefined;
}

/** A text with at least one character. */
export const filled = (v: unknown): v is string => typeof v === "string" && v !== "";

/** A reply value as it reads on screen; nothing for absent or null. */
export const shown = (v: unknown): string => (v === undefined || v === null ? "" : String(v));
