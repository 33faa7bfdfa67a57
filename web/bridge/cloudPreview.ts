import { field, present } from "./values";

const env = import.meta.env as Record<string, string | undefined>;

/** The cloud API base of the end-to-end mode and the mock's `apiBaseUrl`: a build setting (Vite env). */
export const CLOUD_API_BASE = env.VITE_ORVIK_CLOUD_BASE || "https://cmdcenter.orvik.ravento.cn";

export const CLOUD_BASE_STORAGE_KEY = "orvik.cloud.base";

/** The cloud API base when the page's query holds "e2e=cloud", else nothing. */
export function cloudBaseForPreview(): string | undefined {
  try {
    if (typeof location === "undefined" || !location.search.includes("e2e=cloud")) return undefined;
    const stored = typeof localStorage === "undefined" ? null : localStorage.getItem(CLOUD_BASE_STORAGE_KEY);
    return (stored ? stored : CLOUD_API_BASE).replace(/\/+$/, "");
  } catch {
    return undefined;
  }
}

async function requestJson(url: string, init: RequestInit): Promise<unknown> {
  const reply = await fetch(url, init);
  const text = await reply.text();
  if (reply.status < 200 || reply.status > 299) throw new Error(`HTTP ${reply.status}: ${text.slice(0, 160)}`);
  return text === "" ? {} : JSON.parse(text);
}

/** An interview call sent straight to the cloud, with its own method and body. */
export function cloudInterviewRequest(base: string, call: unknown): Promise<unknown> {
  const body = field(call, "body");
  const init: RequestInit = { method: String(field(call, "method")) };
  if (present(body)) {
    init.body = JSON.stringify(body);
    init.headers = { "Content-Type": "application/json" };
  }
  return requestJson(`${base}/api/v1/interview${String(field(call, "path"))}`, init);
}

/** A task-board call sent straight to the cloud: always a plain GET. */
export function cloudCaoRequest(base: string, call: unknown): Promise<unknown> {
  return requestJson(`${base}/api/v1/cao${String(field(call, "path"))}`, { method: "GET" });
}
