// Small readings of stream values the tab's data procedure shares.

/** A sequence number: a finite number as it is, a text's leading decimal digits, else −1. */
export function sequenceOf(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : -1;
  if (typeof value !== "string") return -1;
  const digits = /^\d+/.exec(value);
  if (!digits) return -1;
  const n = Number(digits[0]);
  return Number.isFinite(n) ? n : -1;
}

/** A refused identity: never retried until the tab's inputs change. */
export function isPermissionFailure(text: string): boolean {
  return text.includes("PERMISSION_DENIED") || text.includes("401") || text.includes("403");
}
