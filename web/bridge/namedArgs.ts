// Builders of a command's named arguments from a bridge method's values; the
// command table (commands.ts) names one per command.
import { field, present, type Rec } from "./values";

export type Builder = (args: readonly unknown[]) => Rec;

/** Copies the named fields of the first argument under their own names. */
export const copy =
  (...keys: string[]): Builder =>
  (args) =>
    Object.fromEntries(keys.map((k) => [k, field(args[0], k)]));

/** Adds each key whose value is given (not absent, not null). */
function withGiven(out: Rec, source: unknown, keys: string[]): Rec {
  for (const key of keys) {
    const value = field(source, key);
    if (present(value)) out[key] = value;
  }
  return out;
}

/** The required keys always, the optional ones only when given. */
export const copyThenGiven =
  (required: string[], optional: string[]): Builder =>
  (args) =>
    withGiven(copy(...required)(args), args[0], optional);

/** The first value itself under one key. */
export const value =
  (key: string): Builder =>
  (args) => ({ [key]: args[0] });

/** An audio chunk: the method keeps the snake_case field, the command reads camelCase. */
export const audio: Builder = (args) => ({
  handle: field(args[0], "handle"),
  pcmBase64: field(args[0], "pcm_base64"),
});
