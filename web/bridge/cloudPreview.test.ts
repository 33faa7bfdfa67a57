// @vitest-environment jsdom
// @vitest-environment-options {"url": "http://127.0.0.1/?lang=zh&e2e=cloud"}
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { PREVIEW_DEMO } from "../shell/previewDemo";
import { CLOUD_API_BASE, CLOUD_BASE_STORAGE_KEY, cloudBaseForPreview } from "./cloudPreview";
import { createMockBridge } from "./mockBridge";

interface Seen {
  method: string;
  url: string;
  contentType: string | undefined;
  body: string;
}

let server: Server;
let base = "";
const seen: Seen[] = [];

function readBody(req: IncomingMessage): Promise<string> {
  return new Promise((resolve) => {
    let text = "";
    req.on("data", (c) => (text += c));
    req.on("end", () => resolve(text));
  });
}

beforeAll(async () => {
  server = createServer(async (req, res) => {
    const body = await readBody(req);
    seen.push({ method: req.method ?? "", url: req.url ?? "", contentType: req.headers["content-type"], body });
    if (req.url?.includes("/missing")) return void res.writeHead(404).end("no such route " + "x".repeat(300));
    if (req.url?.includes("/empty")) return void res.writeHead(200).end();
    if (req.url?.includes("/broken")) return void res.writeHead(200).end("{not json");
    res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify({ ok: true, path: req.url }));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
});

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

beforeEach(() => {
  seen.length = 0;
  localStorage.setItem(CLOUD_BASE_STORAGE_KEY, `${base}//`);
});

describe("end-to-end preview mode", () => {
  it("takes the stored base without trailing slashes, else the built-in one", () => {
    expect(cloudBaseForPreview()).toBe(base);
    localStorage.removeItem(CLOUD_BASE_STORAGE_KEY);
    expect(cloudBaseForPreview()).toBe(CLOUD_API_BASE.replace(/\/+$/, ""));
  });

  it("sends interview calls with their own method and JSON body", async () => {
    const mock = createMockBridge(PREVIEW_DEMO);
    expect(await mock.interview_api({ method: "POST", path: "/sessions", body: { persona: "velka" } })).toEqual({
      ok: true,
      path: "/api/v1/interview/sessions",
    });
    expect(await mock.interview_api({ method: "GET", path: "/sessions/s1" })).toMatchObject({ ok: true });
    expect(seen).toEqual([
      { method: "POST", url: "/api/v1/interview/sessions", contentType: "application/json", body: '{"persona":"velka"}' },
      { method: "GET", url: "/api/v1/interview/sessions/s1", contentType: undefined, body: "" },
    ]);
  });

  it("sends task-board calls as plain GETs whatever method and body they carry", async () => {
    const mock = createMockBridge(PREVIEW_DEMO);
    await mock.cao_api({ path: "/projects?page=2", method: "POST", body: { name: "x" } });
    expect(seen).toEqual([{ method: "GET", url: "/api/v1/cao/projects?page=2", contentType: undefined, body: "" }]);
  });

  it("reports failing, empty and unreadable replies", async () => {
    const mock = createMockBridge(PREVIEW_DEMO);
    const err = await mock.cao_api({ path: "/missing" }).catch((e: unknown) => e);
    expect((err as Error).message).toBe(`HTTP 404: ${("no such route " + "x".repeat(300)).slice(0, 160)}`);
    expect(await mock.cao_api({ path: "/empty" })).toEqual({});
    await expect(mock.interview_api({ method: "GET", path: "/broken" })).rejects.toBeInstanceOf(SyntaxError);
  });

  it("leaves an override in charge", async () => {
    const mock = createMockBridge(PREVIEW_DEMO, { interview_api: () => ({ from: "override" }) });
    expect(await mock.interview_api({ method: "GET", path: "/sessions" })).toEqual({ from: "override" });
    expect(seen).toEqual([]);
  });
});
