export const SENSITIVE_KEY_PATTERN = /token|key|secret|password|passwd|phone|mobile|authorization|cookie|credential|wechat|session/i;

const MASK = "***";
const TEXT_LIMIT = 300;
const TEXT_CUT_SUFFIX = "…(截断)";
const LIST_LIMIT = 20;
const DEPTH_LIMIT = 4;
const TOO_DEEP = "(深嵌套截断)";

// Whole-text API secrets: a vendor secret key ("sk-...") or a bearer credential.
const SECRET_TEXT = [/^sk-[A-Za-z0-9-]{8,}$/i, /^Bearer\s+\S+$/i];

/** A value made safe to keep in the page's memory and show on screen. */
export function redactAuditValue(value: unknown, depth = 0): unknown {
  if (depth > DEPTH_LIMIT) return TOO_DEEP;
  if (value === null || value === undefined) return value;
  if (typeof value === "string") {
    const trimmed = value.trim();
    if (SECRET_TEXT.some((form) => form.test(trimmed))) return MASK;
    return value.length > TEXT_LIMIT ? value.slice(0, TEXT_LIMIT) + TEXT_CUT_SUFFIX : value;
  }
  if (typeof value === "number" || typeof value === "boolean") return value;
  if (Array.isArray(value)) return value.slice(0, LIST_LIMIT).map((v) => redactAuditValue(v, depth + 1));
  if (typeof value === "object") {
    const out: Record<string, unknown> = {};
    for (const [key, v] of Object.entries(value)) {
      out[key] = SENSITIVE_KEY_PATTERN.test(key) ? MASK : redactAuditValue(v, depth + 1);
    }
    return out;
  }
  return String(value);
}

export interface PageAuditEntry {
  at: string;
  kind: string;
  summary: string;
  meta?: Record<string, unknown>;
  [other: string]: unknown;
}

/** A copy of the entry with its summary and meta redacted; other fields kept as they are. */
export function redactAuditEntry(entry: PageAuditEntry): PageAuditEntry {
  const out: PageAuditEntry = { ...entry, summary: redactAuditValue(entry.summary) as string };
  if (entry.meta) out.meta = redactAuditValue(entry.meta) as Record<string, unknown>;
  else delete out.meta;
  return out;
}
