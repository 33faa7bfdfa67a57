// The loopback client of the local agent beside the console: plain HTTP to
// 127.0.0.1:8860, the agent's token sent once it is known. The token belongs
// to that one port, so a path that would leave it is refused, and a redirect
// (which would carry the header elsewhere) fails the request.
import type { NativeBridge } from "../bridge/nativeBridge";

export const AGENT_BASE = "http://127.0.0.1:8860";
export const TOKEN_HEADER = "X-Local-Token";
export const DEFAULT_LIMIT_MS = 15_000;
export const HEALTH_LIMIT_MS = 3_000;

export type Fetch = (input: string, init?: RequestInit) => Promise<Response>;

/** What of the bridge the client needs: the token command. */
export type TokenSource = Pick<NativeBridge, "localorvik_token">;

export interface AgentRequest {
  method?: string;
  headers?: Record<string, string>;
  /** A JSON object, sent with its content type. */
  json?: unknown;
}

export interface LocalAgentClient {
  /**
   * One request to the agent; resolves with its reply whatever the status,
   * rejects on a transport failure or when `limitMs` passes (also while the
   * body is read).
   */
  fetch(bridge: TokenSource, path: string, request?: AgentRequest, limitMs?: number): Promise<Response>;
  /** GET /healthz without the token: ready on a 2xx reply whose body is JSON. */
  healthy(limitMs?: number): Promise<boolean>;
  /** The cached token, for tests and diagnostics. */
  readonly token: string | undefined;
}

/** The URL of a path on the agent's own port; anything that names another place is refused. */
export function agentUrl(path: string, base = AGENT_BASE): string {
  if (!path.startsWith("/") || path.startsWith("//")) throw new Error(`本地orvik路径非法：${path}`);
  const url = new URL(path, base);
  if (url.origin !== new URL(base).origin) throw new Error(`本地orvik路径非法：${path}`);
  return url.href;
}

/** A signal that aborts after `ms`, and the way to release its timer. */
function deadline(ms: number): { signal: AbortSignal; release: () => void } {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new DOMException(`本地orvik ${ms} ms 未响应`, "TimeoutError")), ms);
  return { signal: controller.signal, release: () => clearTimeout(timer) };
}

/** A reply whose body ends the limit's timer once read through, or released at once without one. */
function limited(send: (signal: AbortSignal) => Promise<Response>, ms: number): Promise<Response> {
  const { signal, release } = deadline(ms);
  return send(signal).then(
    (reply) => {
      if (!reply.body) {
        release();
        return reply;
      }
      // the limit covers the body too: it ends when the body is read or cancelled
      const reader = reply.body.getReader();
      const body = new ReadableStream<Uint8Array>({
        async pull(out) {
          try {
            const { done, value } = await reader.read();
            if (done) {
              release();
              out.close();
            } else out.enqueue(value);
          } catch (err) {
            release();
            out.error(err);
          }
        },
        cancel(reason) {
          release();
          return reader.cancel(reason);
        },
      });
      return new Response(body, { status: reply.status, statusText: reply.statusText, headers: reply.headers });
    },
    (err) => {
      release();
      throw err;
    },
  );
}

export function createLocalAgentClient(fetchFn: Fetch = (input, init) => fetch(input, init), base = AGENT_BASE): LocalAgentClient {
  let token: string | undefined;

  const send = (path: string, request: AgentRequest, limitMs: number) => {
    const url = agentUrl(path, base);
    const headers: Record<string, string> = { ...(request.headers ?? {}) };
    if (token !== undefined) headers[TOKEN_HEADER] = token;
    let body: string | undefined;
    if (request.json !== undefined) {
      body = JSON.stringify(request.json);
      if (!Object.keys(headers).some((h) => h.toLowerCase() === "content-type")) headers["Content-Type"] = "application/json";
    }
    return limited((signal) => fetchFn(url, { method: request.method ?? "GET", headers, body, signal, redirect: "error" }), limitMs);
  };

  return {
    get token() {
      return token;
    },
    async fetch(bridge, path, request = {}, limitMs = DEFAULT_LIMIT_MS) {
      const first = await send(path, request, limitMs);
      if (first.status !== 403) return first;
      token = undefined;
      let fresh: unknown;
      try {
        fresh = await bridge.localorvik_token();
      } catch {
        return first;
      }
      const text = (fresh as { token?: unknown } | null)?.token;
      if (typeof text !== "string" || text === "") return first;
      token = text;
      // the refused reply is replaced; its body is not read
      discard(first);
      return send(path, request, limitMs);
    },
    async healthy(limitMs = HEALTH_LIMIT_MS) {
      try {
        const reply = await limited((signal) => fetchFn(agentUrl("/healthz", base), { method: "GET", signal, redirect: "error" }), limitMs);
        if (!isOk(reply)) {
          discard(reply);
          return false;
        }
        JSON.parse(await reply.text());
        return true;
      } catch {
        return false;
      }
    },
  };
}

/** The page's one client: its token outlives every mounted tab. */
let shared: LocalAgentClient | undefined;
export function localAgentClient(): LocalAgentClient {
  shared ??= createLocalAgentClient();
  return shared;
}

/** Whether a reply's status is 2xx. */
export const isOk = (reply: Response) => reply.status >= 200 && reply.status <= 299;

/** Drops a reply's unread body, which also ends its time limit. */
export function discard(reply: Response): void {
  reply.body?.cancel().catch(() => undefined);
}

/** A 2xx reply as it is; any other status fails with "HTTP {status}". */
export function okReply(reply: Response): Response {
  if (isOk(reply)) return reply;
  discard(reply);
  throw new Error(`HTTP ${reply.status}`);
}

/** Reads a 2xx reply as JSON; any other status fails with "HTTP {status}". */
export const okJson = (reply: Response): Promise<unknown> => okReply(reply).json();
