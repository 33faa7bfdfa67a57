// The named-argument object of a command from a bridge method's values, as
// the contract's NAMED_ARGS of the command say.
import type { ArgSource } from "./generated/contract";
import { field, isText, present, type Rec } from "./values";

function valueOf(source: ArgSource, args: readonly unknown[]): unknown {
  if (source.from === "value") return args[0];
  if (source.from === "second") return args[1];
  return field(args[0], source.field);
}

/** Whether the value goes into the object under the source's rule of sending. */
function sent(source: ArgSource, value: unknown): boolean {
  switch (source.send) {
    case "always":
    case "orNull":
      return true;
    case "given":
      return present(value);
    case "defined":
      return value !== undefined;
    case "nonEmptyText":
      return isText(value) && value !== "";
    case "givenNotEmpty":
      return present(value) && value !== "";
  }
}

export function buildNamedArgs(sources: readonly ArgSource[], args: readonly unknown[]): Rec {
  const out: Rec = {};
  for (const source of sources) {
    let value = valueOf(source, args);
    if (!sent(source, value)) continue;
    if (source.send === "orNull") value = value ?? null;
    out[source.name] = source.text ? String(value) : value;
  }
  return out;
}
