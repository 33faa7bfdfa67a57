// Reading the loosely typed replies of the backend: what the command tab's
// steps need beyond the bridge's own shape tests.

/** A text with at least one character. */
export const filled = (v: unknown): v is string => typeof v === "string" && v !== "";

/** A reply value as it reads on screen; nothing for absent or null. */
export const shown = (v: unknown): string => (v === undefined || v === null ? "" : String(v));
