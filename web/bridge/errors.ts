export type BridgeErrorCode = "METHOD_UNKNOWN" | "ARGS_INVALID";

/** A refusal by the page-side bridge; the message is the detail alone. */
export class BridgeError extends Error {
  readonly code: BridgeErrorCode;

  constructor(code: BridgeErrorCode, detail: string) {
    super(detail);
    this.name = "BridgeError";
    this.code = code;
  }
}

/**
 * The text of any failure: native commands reject with plain strings, the
 * page's own code with Error objects, and anything else may be thrown.
 */
export function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (typeof err === "object" && err !== null) {
    const message = (err as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  try {
    return String(err);
  } catch {
    return Object.prototype.toString.call(err);
  }
}
