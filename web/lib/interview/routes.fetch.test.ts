// The browser preview's road: plain fetch to the page's origin under /iv-api.
import { afterEach, describe, expect, it, vi } from "vitest";
import { ROAD } from "./road";
import { ivInterrupt, ivListVoices, ivPatchCard } from "./routes";

const noBridge = {} as never;

function replyWith(status: number, body: string | null) {
  const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response(body, { status }));
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

afterEach(() => vi.unstubAllGlobals());

describe("browser preview routes", () => {
  it("takes the fetch road without the shell's injected interface", () => {
    expect(ROAD).toBe("fetch");
  });

  it("sends JSON with its content type, and nothing else without a body", async () => {
    const f = replyWith(200, '{"voices":[]}');
    await ivListVoices(noBridge);
    expect(f.mock.calls[0]).toEqual(["/iv-api/voices", { method: "GET" }]);
    f.mockClear();
    await ivPatchCard(noBridge, "s-1", "goal", { statement: "做一个记账本", status: "confirmed", expected_revision: 2 });
    expect(f.mock.calls[0]).toEqual([
      "/iv-api/s-1/cards/goal",
      { method: "PATCH", headers: { "Content-Type": "application/json" }, body: '{"statement":"做一个记账本","status":"confirmed","expected_revision":2}' },
    ]);
  });

  it.each([
    [401, "缺少访问密钥", "denied", "缺少访问密钥"],
    [403, "", "denied", "HTTP 403"],
    [404, "这场访谈不存在", "not_found", "这场访谈不存在"],
    [409, "", "conflict", "HTTP 409"],
    [429, "慢点", "rate_limited", "慢点"],
    [500, "boom", "runtime", "boom"],
    [502, "", "runtime", "HTTP 502"],
  ])("a route answered %i %j fails as %s", async (status, body, kind, detail) => {
    replyWith(status, body);
    await expect(ivListVoices(noBridge)).rejects.toMatchObject({ kind, detail });
  });

  it("takes 204 as an empty object", async () => {
    replyWith(204, null);
    await expect(ivListVoices(noBridge)).resolves.toEqual({});
  });

  it("rounds the played time and sends an empty object without one", async () => {
    const f = replyWith(200, "{}");
    await ivInterrupt(noBridge, "s-1", 1234.6);
    await ivInterrupt(noBridge, "s-1");
    await ivInterrupt(noBridge, "s-1", -5);
    expect(f.mock.calls.map((c) => (c[1] as RequestInit).body)).toEqual(['{"played_ms":1235}', "{}", "{}"]);
  });
});
