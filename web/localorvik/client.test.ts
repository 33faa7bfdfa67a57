// The loopback client over a fake fetch and a fake token command: when the
// token goes along, the one retry after a 403, where requests may go, and
// the limit that also covers the body.
import { afterEach, describe, expect, it, vi } from "vitest";
import { agentUrl, createLocalAgentClient, TOKEN_HEADER, type Fetch } from "./client";

interface Sent {
  url: string;
  init: RequestInit;
}

/** A fetch answering each call with the next status of `statuses` (the last repeats). */
function fakeFetch(statuses: number[], body = "{}") {
  const sent: Sent[] = [];
  const fn: Fetch = async (url, init = {}) => {
    sent.push({ url, init });
    const status = statuses[Math.min(sent.length - 1, statuses.length - 1)];
    return new Response(body, { status });
  };
  return { fn, sent };
}

const tokenOf = (s: Sent) => (s.init.headers as Record<string, string> | undefined)?.[TOKEN_HEADER];

function fakeBridge(answer: () => unknown) {
  const calls: number[] = [];
  return {
    calls,
    localorvik_token: async () => {
      calls.push(1);
      return answer() as { port: number; token: string };
    },
  };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("the token after a 403", () => {
  const cases: { name: string; statuses: number[]; token: () => unknown; status: number; fetches: number; cached: string | undefined }[] = [
    { name: "403, token, retry accepted", statuses: [403, 200], token: () => ({ port: 8860, token: "t-1" }), status: 200, fetches: 2, cached: "t-1" },
    { name: "the retry refused too is the answer: no second token", statuses: [403, 403], token: () => ({ port: 8860, token: "t-1" }), status: 403, fetches: 2, cached: "t-1" },
    {
      name: "a failed token request leaves the 403",
      statuses: [403],
      token: () => {
        throw "PERMISSION_DENIED: 本地orvik令牌未托管";
      },
      status: 403,
      fetches: 1,
      cached: undefined,
    },
    { name: "a token reply without a token leaves the 403", statuses: [403], token: () => ({ port: 8860 }), status: 403, fetches: 1, cached: undefined },
    { name: "other statuses need no token", statuses: [500], token: () => ({ port: 8860, token: "t-1" }), status: 500, fetches: 1, cached: undefined },
  ];
  it.each(cases)("$name", async ({ statuses, token, status, fetches, cached }) => {
    const { fn, sent } = fakeFetch(statuses);
    const bridge = fakeBridge(token);
    const client = createLocalAgentClient(fn);
    const reply = await client.fetch(bridge, "/api/artifacts");
    expect(reply.status).toBe(status);
    expect(sent).toHaveLength(fetches);
    expect(bridge.calls.length).toBe(statuses[0] === 403 ? 1 : 0);
    expect(tokenOf(sent[0])).toBeUndefined();
    if (fetches === 2) expect(tokenOf(sent[1])).toBe("t-1");
    expect(client.token).toBe(cached);
  });

  it("sends the token from the start once known, and the health check never", async () => {
    const { fn, sent } = fakeFetch([403, 200, 200, 200]);
    const bridge = fakeBridge(() => ({ port: 8860, token: "t-9" }));
    const client = createLocalAgentClient(fn);
    await client.fetch(bridge, "/api/policy");
    await client.fetch(bridge, "/api/plan", { method: "POST", json: { goal: "g" } });
    expect(await client.healthy()).toBe(true);
    expect(sent.map(tokenOf)).toEqual([undefined, "t-9", "t-9", undefined]);
    expect(bridge.calls).toHaveLength(1);
    const plan = sent[2].init;
    expect(plan.method).toBe("POST");
    expect(plan.body).toBe('{"goal":"g"}');
    expect((plan.headers as Record<string, string>)["Content-Type"]).toBe("application/json");
    expect(sent.every((s) => s.init.redirect === "error")).toBe(true);
  });

  it("every request that meets a 403 asks for the token; the last answer stays", async () => {
    const { fn } = fakeFetch([403, 403, 200, 200]);
    let n = 0;
    const bridge = fakeBridge(() => ({ port: 8860, token: `t-${++n}` }));
    const client = createLocalAgentClient(fn);
    await Promise.all([client.fetch(bridge, "/api/a"), client.fetch(bridge, "/api/b")]);
    expect(bridge.calls).toHaveLength(2);
    expect(client.token).toBe("t-2");
  });
});

describe("where a request may go", () => {
  it.each(["/api/kill", "/api/artifacts/a%2Fb/download", "/api/x?y=1"])("%s stays on the agent's port", (path) => {
    expect(new URL(agentUrl(path)).origin).toBe("http://127.0.0.1:8860");
  });

  it.each(["//evil.example/api", "/\\evil.example/api", "http://evil.example/api", "api/kill", "", "\\\\evil.example/x"])("%j is refused before anything is sent", async (path) => {
    const { fn, sent } = fakeFetch([200]);
    const client = createLocalAgentClient(fn);
    await expect(
      client.fetch(
        fakeBridge(() => ({ token: "t" })),
        path,
      ),
    ).rejects.toThrow("本地orvik路径非法");
    expect(sent).toHaveLength(0);
  });
});

describe("health", () => {
  it.each([
    { name: "2xx with JSON", status: 200, body: '{"status":"ok"}', ready: true },
    { name: "2xx whose body is not JSON", status: 200, body: "ok", ready: false },
    { name: "another status", status: 503, body: "{}", ready: false },
  ])("$name", async ({ status, body, ready }) => {
    const { fn } = fakeFetch([status], body);
    expect(await createLocalAgentClient(fn).healthy()).toBe(ready);
  });

  it("no connection is not ready", async () => {
    const client = createLocalAgentClient(() => Promise.reject(new TypeError("Failed to fetch")));
    expect(await client.healthy()).toBe(false);
  });
});

describe("the time limit", () => {
  it("covers the body: a reply that stops sending fails once the limit passes", async () => {
    vi.useFakeTimers();
    let signal: AbortSignal | undefined;
    const fn: Fetch = async (_url, init) => {
      signal = init?.signal ?? undefined;
      const body = new ReadableStream<Uint8Array>({
        start(out) {
          out.enqueue(new TextEncoder().encode("data: {}\n\n"));
          signal?.addEventListener("abort", () => out.error(signal?.reason));
        },
      });
      return new Response(body, { status: 200 });
    };
    const client = createLocalAgentClient(fn);
    const reply = await client.fetch(
      fakeBridge(() => ({})),
      "/api/plan",
      { method: "POST", json: {} },
      1000,
    );
    const reader = reply.body!.getReader();
    expect((await reader.read()).done).toBe(false);
    const next = reader.read();
    vi.advanceTimersByTime(1000);
    await expect(next).rejects.toThrow("1000 ms");
  });

  it("is released once the body is read through", async () => {
    vi.useFakeTimers();
    const { fn } = fakeFetch([200], '{"a":1}');
    const client = createLocalAgentClient(fn);
    const reply = await client.fetch(
      fakeBridge(() => ({})),
      "/api/policy",
    );
    expect(await reply.json()).toEqual({ a: 1 });
    expect(vi.getTimerCount()).toBe(0);
  });
});
