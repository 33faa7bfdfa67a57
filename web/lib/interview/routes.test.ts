// The desktop road: routes through `interview_api`.
import "./test-support/fakeHost";
import { describe, expect, it, vi } from "vitest";
import { ROAD } from "./road";
import { ivCreateSession, ivPostTurn, ivRequestPlan } from "./routes";

describe("desktop routes", () => {
  it("call interview_api with a body only when one is given", async () => {
    expect(ROAD).toBe("bridge");
    const bridge = { interview_api: vi.fn(async () => ({ ok: true })) };
    await ivCreateSession(bridge);
    await ivCreateSession(bridge, "Velka");
    await ivPostTurn(bridge, "s-1", "你好", undefined, "v-2");
    await ivRequestPlan(bridge, "s-1");
    expect(bridge.interview_api.mock.calls.map((c) => (c as unknown[])[0])).toEqual([
      { method: "POST", path: "/session" },
      { method: "POST", path: "/session", body: { assistant_name: "Velka" } },
      { method: "POST", path: "/turn", body: { session_id: "s-1", text: "你好", modality: "text", voice_id: "v-2" } },
      { method: "POST", path: "/s-1/plan" },
    ]);
  });

  it("pass a native failure on unchanged", async () => {
    const bridge = { interview_api: vi.fn(async () => Promise.reject("NOT_FOUND: 这场访谈不存在")) };
    await expect(ivPostTurn(bridge, "s-1", "x")).rejects.toBe("NOT_FOUND: 这场访谈不存在");
  });
});
