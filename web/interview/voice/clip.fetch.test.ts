// The browser preview's clip upload: plain fetch to the page's origin under /iv-api.
import { afterEach, describe, expect, it, vi } from "vitest";
import { ROAD } from "../../lib/interview/road";
import { ivTranscribeClip } from "./clip";

const noBridge = {} as never;

function replyWith(status: number, body: string | null) {
  const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response(body, { status }));
  vi.stubGlobal("fetch", fetchMock);
  return fetchMock;
}

afterEach(() => vi.unstubAllGlobals());

describe("browser preview clip upload", () => {
  it("takes the fetch road", () => {
    expect(ROAD).toBe("fetch");
  });

  it("uploads a clip's bytes with its type without parameters; 502 is offline", async () => {
    const f = replyWith(200, '{"text":"hello"}');
    await expect(ivTranscribeClip(noBridge, new Blob([new Uint8Array([1, 2, 3])], { type: "audio/webm;codecs=opus" }))).resolves.toBe("hello");
    const [url, init] = f.mock.calls[0] as [string, RequestInit];
    expect([url, init.method, init.headers]).toEqual(["/iv-api/asr", "POST", { "Content-Type": "audio/webm" }]);
    expect(Array.from(init.body as Uint8Array)).toEqual([1, 2, 3]);
    replyWith(200, "{}");
    await expect(ivTranscribeClip(noBridge, new Blob([new Uint8Array([1])]))).resolves.toBe("");
    replyWith(502, "");
    await expect(ivTranscribeClip(noBridge, new Blob([new Uint8Array([1])]))).rejects.toMatchObject({ kind: "offline", detail: "HTTP 502" });
    replyWith(404, "no");
    await expect(ivTranscribeClip(noBridge, new Blob([new Uint8Array([1])]))).rejects.toMatchObject({ kind: "runtime" });
  });
});
