// @vitest-environment jsdom
// The board over a fake `cao_api` (answers by path) and a fake voice route:
// polling with fake timers, which project is shown, ids in paths and actions
// one at a time.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CaoBoard } from "./CaoBoard";

type Route = (body: unknown) => unknown;

function fakeBridge(routes: Record<string, Route>) {
  const calls: { path: string; method?: string; body?: unknown }[] = [];
  const cao_api = vi.fn(async (call: unknown) => {
    const { path, method, body } = call as { path: string; method?: string; body?: unknown };
    calls.push({ path, method, body });
    const key = method && method !== "GET" ? `${method} ${path}` : path;
    const route = routes[key];
    if (!route) throw `NOT_FOUND: ${key}`;
    return route(body);
  });
  const interview_api = vi.fn(async () => ({ voices: [] }));
  return { bridge: { cao_api, interview_api }, calls, count: (path: string) => calls.filter((c) => c.path === path).length };
}

const PID = "cao_0123456789";
const detail = (over: Record<string, unknown> = {}) => ({
  project: { id: PID, title: "销售看板", status: "running", llm_calls: 3, budget_max_llm_calls: 40, created_at: "2026-12-19T07:05:00" },
  percent: 40,
  usage: { total_tokens: 12345, calls: 3, estimated: true },
  members: [
    { id: 1, role: "pm", name: "林岚", voice_id: "" },
    { id: 2, role: "qa", name: "顾言", voice_id: "v-a" },
  ],
  tasks: [
    { id: "t1", seq: 1, title: "需求拆解", role: "pm", status: "done", result_summary: "拆成五项", files_json: '["docs/plan.md","docs/a b.md"]' },
    { id: "t2", seq: 2, title: "接口", role: "backend", status: "running", files_json: "not json" },
    { id: "t3", seq: 3, title: "测试", role: "qa", status: "queued", files_json: "[]" },
  ],
  ...over,
});
const ONE = {
  "/projects": () => ({ projects: [{ id: PID, title: "销售看板", status: "running" }] }),
  [`/projects/${PID}`]: () => detail(),
  [`/projects/${PID}/messages`]: () => ({
    messages: [
      { id: 1, sender: "agent", role: "pm", content: "开工" },
      { id: 2, sender: "user", content: "加油" },
    ],
  }),
  [`/projects/${PID}/evidence`]: () => ({
    evidence: [{ id: 1, created_at: "2026-12-19 07:05:09", phase: "kickoff", decision: "立项", actor: "pm", detail: { goals: ["做一个销售看板"] } }],
  }),
};

let hidden = false;
beforeEach(() => {
  vi.useFakeTimers();
  hidden = false;
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  vi.stubGlobal(
    "fetch",
    async () =>
      new Response(
        JSON.stringify({
          voices: [
            { voice_id: "v-a", label: "清亮", status: "verified" },
            { voice_id: "v-x", label: "坏音色", status: "rejected" },
          ],
        }),
      ),
  );
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const text = (id: string) => screen.getByTestId(id).textContent ?? "";

describe("polling", () => {
  it("a round at once and every 5 s, none while hidden, one when shown again, none after closing", async () => {
    const fake = fakeBridge(ONE);
    const view = render(<CaoBoard bridge={fake.bridge} runtime="deskhost" />);
    expect(text("cao-loading")).toBe("正在获取任务进度…");
    await settle();
    expect(fake.count("/projects")).toBe(1);
    expect(text("cao-columns")).toContain("需求拆解");
    await wait(5000);
    expect(fake.count("/projects")).toBe(2);
    hidden = true;
    document.dispatchEvent(new Event("visibilitychange"));
    await wait(30_000);
    expect(fake.count("/projects")).toBe(2);
    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(fake.count("/projects")).toBe(3);
    view.unmount();
    await wait(30_000);
    expect(fake.count("/projects")).toBe(3);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a failed round shows the error with its way out, keeps the display and recovers by itself", async () => {
    let down = false;
    const fake = fakeBridge({
      ...ONE,
      "/projects": () => {
        if (down) throw "OFFLINE: HTTP 502 bad gateway";
        return ONE["/projects"]();
      },
    });
    render(<CaoBoard bridge={fake.bridge} runtime="deskhost" />);
    await settle();
    down = true;
    await wait(5000);
    expect(text("cao-error")).toContain("OFFLINE: HTTP 502 bad gateway");
    expect(text("cao-error")).toContain("本页每 5 秒自动重试");
    expect(text("cao-columns")).toContain("需求拆解");
    down = false;
    await wait(5000);
    expect(screen.queryByTestId("cao-error")).toBeNull();
  });

  it.each<[string, "deskhost" | "mock", string, boolean]>([
    [
      "OFFLINE: Couldn't resolve host name (Could not resolve host: cmdcenter.example)",
      "deskhost",
      "连不上服务地址 cmdcenter.example（域名解析失败）：到「桌面能力」页「服务连接」填上可用的服务地址，或检查网络后重试。",
      false,
    ],
    [
      'PERMISSION_DENIED: HTTP 401 {"detail":"missing key"}',
      "deskhost",
      "服务端不认本机的身份（没有设备 Key，或 Key 无效、未授权）：到「桌面能力」页「服务连接」粘贴或重贴设备 Key 后重试。",
      false,
    ],
    [
      "OFFLINE: 浏览器预览无 CAO 数据（桌面运行时 + 云端orvik可用；或 URL 加 ?e2e=cloud 直连云端）",
      "mock",
      "浏览器预览不连真实服务，CAO 任务进度只在装好的桌面端可用：请在装好的桌面端打开本页。",
      true,
    ],
  ])("a board that cannot load (%s on %s) says what to do, the raw text under it", async (failure, runtime, sentence, preview) => {
    const fake = fakeBridge({
      "/projects": () => {
        throw failure;
      },
    });
    render(<CaoBoard bridge={fake.bridge} runtime={runtime} />);
    await settle();
    expect(text("failure-say")).toBe(sentence);
    expect(text("failure-detail")).toBe(failure);
    expect(text("cao-error")).toContain("本页每 5 秒自动重试");
    // the preview's excuse for an OFFLINE is no excuse on the desktop
    expect(text("cao-error").includes("OFFLINE 属浏览器预览（Mock 桥）预期，装好的桌面端不受影响。")).toBe(preview);
  });

  it("fills the columns, team, chat, trail and tiles from one round", async () => {
    render(<CaoBoard bridge={fakeBridge(ONE).bridge} runtime="deskhost" />);
    await settle();
    expect(text("cao-col-done")).toBe("交付 1#1 需求拆解产品经理 · 拆成五项 · 交付：docs/plan.md、docs/a b.md");
    expect(text("cao-col-running")).toBe("干着 1#2 接口后端");
    expect(text("cao-col-failed")).toBe("失败 0—");
    expect(text("cao-messages")).toBe("产品经理 开工用户 加油");
    expect(text("cao-evidence")).toBe("07:05:09 立项 立项 · 产品经理 · 做一个销售看板");
    expect(text("cao-tab")).toContain("Token 用量（估算）12,345 / 3 次");
    expect(text("cao-tab")).toContain("开工时间2026-12-19 07:05");
    const options = Array.from(screen.getByTestId("cao-voice-1").querySelectorAll("option")).map((o) => o.textContent);
    expect(options).toEqual(["未配音色", "清亮"]);
  });
});

describe("which project is shown", () => {
  const A = { id: "cao_aaaaaaaaaa", title: "A", status: "done" };
  const B = { id: "cao_bbbbbbbbbb", title: "B", status: "paused" };
  it("the focus project shows with its banner; a recent project chosen replaces it", async () => {
    const fake = fakeBridge({
      "/projects": () => ({ projects: [A, B] }),
      [`/projects/${A.id}`]: () => detail({ project: { id: A.id, title: "A", status: "done" } }),
      [`/projects/${B.id}`]: () => detail({ project: { id: B.id, title: "B", status: "paused" } }),
    });
    render(<CaoBoard bridge={fake.bridge} focusPid={A.id} runtime="deskhost" />);
    await settle();
    expect(screen.getByTestId("cao-focus-banner")).toBeTruthy();
    fireEvent.click(screen.getByTestId(`cao-hist-${B.id}`));
    await settle();
    expect(screen.queryByTestId("cao-focus-banner")).toBeNull();
    expect(screen.getByTestId("cao-resume-btn")).toBeTruthy();
  });

  it("lists at most six other projects", async () => {
    const many = Array.from({ length: 9 }, (_, i) => ({ id: `cao_00000000${i}0`, title: `P${i}`, status: "done" }));
    const fake = fakeBridge({ "/projects": () => ({ projects: many }), [`/projects/${many[0].id}`]: () => detail({ project: { id: many[0].id, status: "done" } }) });
    render(<CaoBoard bridge={fake.bridge} runtime="deskhost" />);
    await settle();
    expect(screen.getAllByTitle("点击切换查看该项目详情")).toHaveLength(6);
  });
});

describe("ids in paths", () => {
  it("percent-encodes project ids, member ids and file paths", async () => {
    const odd = "cao_1/../x?y";
    const enc = "/projects/cao_1%2F..%2Fx%3Fy";
    const fake = fakeBridge({
      "/projects": () => ({ projects: [{ id: odd, status: "running" }] }),
      [enc]: () => detail({ project: { id: odd, status: "running" }, members: [{ id: "7/../9", role: "qa", name: "x", voice_id: "v-a" }] }),
      [`POST ${enc}/members/7%2F..%2F9/voice`]: () => ({}),
      [`${enc}/file?path=docs%2Fa%20b.md`]: () => ({ path: "docs/a b.md", content: "# 内容" }),
    });
    render(<CaoBoard bridge={fake.bridge} runtime="deskhost" />);
    await settle();
    fireEvent.change(screen.getByTestId("cao-voice-7/../9"), { target: { value: "" } });
    await settle();
    expect(fake.calls.find((c) => c.method === "POST")).toEqual({ path: `${enc}/members/7%2F..%2F9/voice`, method: "POST", body: { voice_id: "" } });
    fireEvent.click(screen.getByTestId("cao-file-1-1"));
    await settle();
    expect(text("cao-file-view")).toContain("# 内容");
  });
});

describe("actions", () => {
  it("one at a time: the running one disables the rest, then the detail is read again", async () => {
    let release!: () => void;
    const fake = fakeBridge({ ...ONE, [`POST /projects/${PID}/pause`]: () => new Promise<void>((r) => (release = r)) });
    render(<CaoBoard bridge={fake.bridge} runtime="deskhost" />);
    await settle();
    const before = fake.count(`/projects/${PID}`);
    fireEvent.click(screen.getByTestId("cao-pause-btn"));
    await settle();
    expect(text("cao-pause-btn")).toBe("暂停中…");
    expect((screen.getByTestId("cao-voice-2") as HTMLSelectElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("cao-pause-btn"));
    release();
    await settle();
    expect(fake.calls.filter((c) => c.method === "POST")).toHaveLength(1);
    expect(fake.count(`/projects/${PID}`)).toBe(before + 1);
    expect(text("cao-pause-btn")).toBe("⏸ 暂停");
  });

  it("a refused action shows in the error box", async () => {
    const fake = fakeBridge({ ...ONE, [`POST /projects/${PID}/pause`]: () => Promise.reject("PERMISSION_DENIED: 该写端点不在白名单") });
    render(<CaoBoard bridge={fake.bridge} runtime="deskhost" />);
    await settle();
    fireEvent.click(screen.getByTestId("cao-pause-btn"));
    await settle();
    expect(text("cao-error")).toContain("该写端点不在白名单");
  });

  it.each([
    { name: "a report", markdown: "# 汇报", shown: "# 汇报" },
    { name: "an empty report", markdown: "", shown: "（无汇报内容）" },
  ])("$name", async ({ markdown, shown }) => {
    render(<CaoBoard bridge={fakeBridge({ ...ONE, [`/projects/${PID}/report`]: () => ({ markdown }) }).bridge} runtime="deskhost" />);
    await settle();
    fireEvent.click(screen.getByTestId("cao-report-btn"));
    await settle();
    expect(text("cao-report-view")).toContain(shown);
  });
});
