import { errorText } from "../../bridge/errors";

export type IviErrorKind = "conflict" | "not_found" | "denied" | "rate_limited" | "offline" | "invalid" | "runtime";

/** Native code prefixes in the order they are tried; the first that begins the message wins. */
const PREFIXES: readonly (readonly [string, IviErrorKind])[] = [
  ["CONFLICT", "conflict"],
  ["NOT_FOUND", "not_found"],
  ["PERMISSION_DENIED", "denied"],
  ["RATE_LIMITED", "rate_limited"],
  ["OFFLINE", "offline"],
  ["ARGS_INVALID", "invalid"],
  ["RUNTIME", "runtime"],
];

/** The native code of a kind, so a failure can be read again as the command's "CODE: detail" text. */
export function codeOfKind(kind: IviErrorKind): string {
  return PREFIXES.find(([, k]) => k === kind)?.[0] ?? "RUNTIME";
}

/** The interview's one error type. */
export class IviError extends Error {
  readonly kind: IviErrorKind;
  readonly detail: string;

  constructor(kind: IviErrorKind, detail: string) {
    super(`${kind}: ${detail}`);
    this.name = "IviError";
    this.kind = kind;
    this.detail = detail;
  }
}

/**
 * Any failure as an IviError. Only the text's code prefix counts, so the
 * bridge's own refusals (whose message holds the detail alone) are "runtime".
 */
export function toIviError(err: unknown): IviError {
  if (err instanceof IviError) return err;
  const message = errorText(err);
  for (const [code, kind] of PREFIXES) {
    if (message.startsWith(`${code}:`)) {
      const rest = message.slice(code.length + 1).trim();
      return new IviError(kind, rest === "" ? message : rest);
    }
  }
  return new IviError("runtime", message);
}
