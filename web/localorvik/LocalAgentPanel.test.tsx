// @vitest-environment jsdom
// The tab over a fake agent (a fetch answering by path) and a fake bridge:
// the readiness poll and its pause, runs, the stop, the seed goal and the
// capability panel.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createLocalAgentClient, type Fetch } from "./client";
import { LocalAgentPanel } from "./LocalAgentPanel";

type Answer = (init: RequestInit) => Response | Promise<Response>;

/** A fake agent: `routes` by "METHOD /path"; every request is recorded. */
function fakeAgent(routes: Record<string, Answer>) {
  const sent: { key: string; init: RequestInit }[] = [];
  const fn: Fetch = async (url, init = {}) => {
    const key = `${init.method ?? "GET"} ${new URL(url).pathname}`;
    sent.push({ key, init });
    const answer = routes[key];
    if (!answer) throw new TypeError("Failed to fetch");
    return answer(init);
  };
  return { client: createLocalAgentClient(fn), sent, count: (key: string) => sent.filter((s) => s.key === key).length };
}

const json =
  (value: unknown, status = 200) =>
  () =>
    new Response(JSON.stringify(value), { status });
const HEALTHY = { "GET /healthz": json({ status: "ok" }), "GET /api/evolution": json({ stats: { kinds: [], total: 0 }, recent: [] }) };

/** A plan stream the test feeds block by block. */
function controlledStream() {
  let out!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (c) => void (out = c) });
  return {
    answer: () => new Response(body, { status: 200 }),
    send: (frame: unknown) => out.enqueue(new TextEncoder().encode(`data: ${JSON.stringify(frame)}\n\n`)),
    end: () => out.close(),
  };
}

function fakeBridge(start: () => unknown = () => ({ running: true, port: 8860 })) {
  return {
    sidecar_start: vi.fn(async () => start() as { running: boolean; port: number | null }),
    localorvik_token: vi.fn(async () => ({ port: 8860, token: "tok-123" })),
  };
}

let hidden = false;
beforeEach(() => {
  vi.useFakeTimers();
  hidden = false;
  Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
  // no 2D context in jsdom: the canvas draws nothing
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const settle = () => act(() => vi.advanceTimersByTimeAsync(0));
const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

function typeGoal(text: string) {
  fireEvent.change(screen.getByTestId("lorv-goal"), { target: { value: text } });
}

describe("readiness poll", () => {
  it("polls at once and every 5 s, holds while the page is hidden, and stops on unmount", async () => {
    const agent = fakeAgent(HEALTHY);
    const view = render(<LocalAgentPanel bridge={fakeBridge()} client={agent.client} />);
    await settle();
    expect(screen.getByTestId("lorv-ready").textContent).toContain("本地orvik服务已就绪");
    expect(agent.count("GET /healthz")).toBe(1);
    await wait(5000);
    expect(agent.count("GET /healthz")).toBe(2);
    hidden = true;
    document.dispatchEvent(new Event("visibilitychange"));
    await wait(20_000);
    expect(agent.count("GET /healthz")).toBe(2);
    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    await settle();
    expect(agent.count("GET /healthz")).toBe(3);
    view.unmount();
    await wait(20_000);
    expect(agent.count("GET /healthz")).toBe(3);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each<{ name: string; routes: Record<string, Answer> }>([
    { name: "a body that is not JSON", routes: { "GET /healthz": () => new Response("ok") } },
    { name: "no connection", routes: {} },
    { name: "a failure status", routes: { "GET /healthz": json({ status: "ok" }, 503) } },
  ])("not ready on $name, with the start button", async ({ routes }) => {
    render(<LocalAgentPanel bridge={fakeBridge()} client={fakeAgent(routes).client} />);
    await settle();
    expect(screen.getByTestId("lorv-statusbar").textContent).toContain("本地orvik服务未就绪（sidecar 未启动）");
    expect(screen.getByTestId("lorv-start-sidecar")).toBeTruthy();
    // a stopped agent sends no log, and the log says so instead of loading for ever
    expect(screen.getByTestId("lorv-evo-waiting").textContent).toBe("本地orvik未运行，启动后显示进化日志。");
  });

  it("the evolution log loads while the poll is undecided and once the agent answers, and shows the log it sent", async () => {
    let up = false;
    const agent = fakeAgent({
      "GET /healthz": () => (up ? json({ status: "ok" })() : Promise.reject(new TypeError("Failed to fetch"))),
      "GET /api/evolution": json({ stats: { kinds: [{ key: "plan", name: "规划", icon: "🧩", count: 1 }], total: 1 }, recent: [] }),
    });
    render(<LocalAgentPanel bridge={fakeBridge()} client={agent.client} />);
    expect(screen.getByTestId("lorv-evo-waiting").textContent).toBe("加载中…");
    await settle();
    expect(screen.getByTestId("lorv-evo-waiting").textContent).toBe("本地orvik未运行，启动后显示进化日志。");
    up = true;
    await wait(5000);
    expect(screen.queryByTestId("lorv-evo-waiting")).toBeNull();
    expect(screen.getByText("合计 1")).toBeTruthy();
  });
});

// someone else's agent: it answers the health check, but refuses this console's token
const FOREIGN = { "GET /healthz": json({ status: "ok" }), "GET /api/evolution": json({ detail: "token" }, 403), "POST /api/plan": json({ detail: "token" }, 403) };
const NOT_OURS = "端口 8860 上的本地orvik不是本控制台启动的（它不认本控制台的令牌）：先关掉它，再点「启动本地orvik」";
const withoutToken = () => ({
  ...fakeBridge(),
  localorvik_token: vi.fn(async () => {
    throw "PERMISSION_DENIED: 本地orvik令牌未托管（请点「启动本地orvik」由桌面端拉起）";
  }),
});

describe("an agent that is not this console's", () => {
  it.each([
    { name: "no token to send it", bridge: withoutToken },
    { name: "a token it does not take", bridge: () => fakeBridge() },
  ])("is not called ready, and the tab says whose it is ($name)", async ({ bridge }) => {
    const agent = fakeAgent(FOREIGN);
    render(<LocalAgentPanel bridge={bridge()} client={agent.client} />);
    await settle();
    expect(screen.queryByTestId("lorv-ready")).toBeNull();
    expect(screen.getByTestId("lorv-not-ready").textContent).toBe(`❌ ${NOT_OURS}`);
    // a start would only find it again
    expect(screen.queryByTestId("lorv-start-sidecar")).toBeNull();
    expect(screen.getByTestId("lorv-evo-waiting").textContent).toBe("端口上的本地orvik不是本控制台启动的，看不到它的进化日志。");
    typeGoal("写一份月度总结");
    expect((screen.getByTestId("lorv-submit") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(screen.getByTestId("lorv-goal"), { key: "Enter" });
    await settle();
    expect(agent.count("POST /api/plan")).toBe(0);
    fireEvent.click(screen.getByTestId("lorv-caps-toggle"));
    expect(screen.queryByTestId("lorv-caps-body")).toBeNull();
    expect(document.querySelector(".lorv-caps > .lorv-note")?.textContent).toBe(NOT_OURS);
  });

  it("found by a start that took it as it was", async () => {
    const bridge = fakeBridge();
    render(<LocalAgentPanel bridge={bridge} client={fakeAgent({ ...FOREIGN, "GET /healthz": json({}, 503) }).client} />);
    await settle();
    fireEvent.click(screen.getByTestId("lorv-start-sidecar"));
    await settle();
    expect(bridge.sidecar_start).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId("lorv-ready")).toBeNull();
    expect(screen.getByTestId("lorv-not-ready").textContent).toBe(`❌ ${NOT_OURS}`);
  });

  it("refuses a run, which ends at once instead of waiting to be understood", async () => {
    const agent = fakeAgent({ ...FOREIGN, "GET /healthz": () => new Promise<Response>(() => undefined) });
    render(<LocalAgentPanel bridge={fakeBridge()} client={agent.client} />);
    await settle();
    typeGoal("写一份月度总结");
    fireEvent.click(screen.getByTestId("lorv-submit"));
    await settle();
    expect(agent.count("POST /api/plan")).toBe(2);
    expect(screen.getByTestId("lorv-nowdoing").textContent).toBe("");
    expect(screen.queryByTestId("lorv-kill")).toBeNull();
    expect(screen.getByTestId("lorv-submit").textContent).toBe("让Tessarin开工");
    expect(screen.getByTestId("lorv-not-ready").textContent).toBe(`❌ ${NOT_OURS}`);
    expect(screen.queryByTestId("lorv-message")).toBeNull();
  });
});

describe("the start", () => {
  it.each([
    { name: "running", start: () => ({ running: true, port: 8860 }), text: "本地orvik服务已就绪" },
    { name: "not running", start: () => ({ running: false, port: null }), text: "启动未就绪，请稍后重试" },
    {
      name: "an OFFLINE failure",
      start: () => {
        throw "OFFLINE: 本地orvik组件 30 秒内未能就绪";
      },
      text: "本地orvik组件未能启动——请重试一次",
    },
    {
      name: "another failure",
      start: () => {
        throw "RUNTIME: boom";
      },
      text: "启动出错：RUNTIME: boom",
    },
    {
      name: "nothing the console could start, said whole",
      start: () => {
        throw `NOT_FOUND: 本地orvik无法启动：启动失败 /tmp/${"长".repeat(120)}/yaskel_server: 文件夹 /tmp/x 可被同组或其他用户写入——按原因修好后再点「启动本地orvik」（日志：/tmp/orvik-desktop-sidecar.log）`;
      },
      text: `❌ 本地orvik无法启动：启动失败 /tmp/${"长".repeat(120)}/yaskel_server: 文件夹 /tmp/x 可被同组或其他用户写入——按原因修好后再点「启动本地orvik」（日志：/tmp/orvik-desktop-sidecar.log）`,
    },
  ])("$name", async ({ start, text }) => {
    const bridge = fakeBridge(start);
    render(<LocalAgentPanel bridge={bridge} client={fakeAgent({}).client} />);
    await settle();
    fireEvent.click(screen.getByTestId("lorv-start-sidecar"));
    expect(screen.getByTestId("lorv-start-sidecar").textContent).toContain("正在启动本地orvik");
    await settle();
    expect(bridge.sidecar_start).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("lorv-statusbar").textContent).toContain(text);
  });
});

describe("a run", () => {
  it("streams frames into the view; a stream without done stays running until the stop", async () => {
    const stream = controlledStream();
    const agent = fakeAgent({ ...HEALTHY, "POST /api/plan": stream.answer, "POST /api/kill": json({ killed: true }) });
    render(<LocalAgentPanel bridge={fakeBridge()} client={agent.client} />);
    await settle();
    typeGoal("  写一份月度总结 ");
    fireEvent.click(screen.getByTestId("lorv-submit"));
    await settle();
    expect(JSON.parse(String(agent.sent.find((s) => s.key === "POST /api/plan")?.init.body))).toEqual({ goal: "写一份月度总结", detail: "" });
    stream.send({ type: "tree", nodes: [{ node_id: "a1", level: "agent", parent: "g", title: "起草" }], awaiting_approval: [{ approval_id: "ap-1" }] });
    stream.send({ type: "event", method: "tool.finished", namespace: "d/g/a1" });
    stream.send({ type: "event", method: "tool.started", namespace: "a1" });
    stream.end();
    await settle();
    expect(screen.getByTestId("lorv-canvas").dataset.glowing).toBe("1");
    expect(screen.getByTestId("lorv-progress").textContent).toBe("进度：0 / 1 步");
    expect(screen.getByTestId("lorv-events").textContent).toContain("a1 → 执行完成");
    expect(screen.getByTestId("lorv-approve").textContent).toContain("1 个任务待审批");
    expect(screen.getByTestId("lorv-submit").textContent).toBe("运行中…");
    fireEvent.click(screen.getByTestId("lorv-kill"));
    await settle();
    expect(screen.getByTestId("lorv-nowdoing").textContent).toBe("■ 已中止");
    expect(screen.queryByTestId("lorv-kill")).toBeNull();
    // the stopped run's node no longer glows as if at work
    expect(screen.getByTestId("lorv-canvas").dataset.glowing).toBe("0");
  });

  it("a stop the agent does not answer keeps the run and says so", async () => {
    const stream = controlledStream();
    render(<LocalAgentPanel bridge={fakeBridge()} client={fakeAgent({ ...HEALTHY, "POST /api/plan": stream.answer }).client} />);
    await settle();
    typeGoal("g");
    fireEvent.click(screen.getByTestId("lorv-submit"));
    await settle();
    fireEvent.click(screen.getByTestId("lorv-kill"));
    await settle();
    expect(screen.getByTestId("lorv-message").textContent).toContain("中止失败");
    expect(screen.getByTestId("lorv-kill")).toBeTruthy();
  });

  it.each([
    { name: "goes ahead while readiness is undecided", health: () => new Promise<Response>(() => undefined), plans: 1, message: "" },
    { name: "is refused while not ready", health: undefined, plans: 0, message: "本地orvik服务未就绪——点「启动本地orvik」或稍候重试" },
  ])("a run $name", async ({ health, plans, message }) => {
    const agent = fakeAgent({ ...(health ? { "GET /healthz": health } : {}), "POST /api/plan": json({}, 500) });
    render(<LocalAgentPanel bridge={fakeBridge()} client={agent.client} />);
    await settle();
    typeGoal("g");
    fireEvent.keyDown(screen.getByTestId("lorv-goal"), { key: "Enter" });
    await settle();
    expect(agent.count("POST /api/plan")).toBe(plans);
    expect(screen.queryByTestId("lorv-message")?.textContent ?? "").toBe(plans ? "HTTP 500" : message);
    // a run that failed is no longer being understood
    expect(screen.getByTestId("lorv-nowdoing").textContent).toBe("");
  });

  it("a stream past its 120 s limit fails and ends the run", async () => {
    const agent = fakeAgent({
      ...HEALTHY,
      "POST /api/plan": (init) =>
        new Response(new ReadableStream({ start: (out) => init.signal?.addEventListener("abort", () => out.error(init.signal?.reason)) }), { status: 200 }),
    });
    render(<LocalAgentPanel bridge={fakeBridge()} client={agent.client} />);
    await settle();
    typeGoal("g");
    fireEvent.click(screen.getByTestId("lorv-submit"));
    await wait(120_000);
    expect(screen.getByTestId("lorv-message").textContent).toContain("120000 ms");
    expect(screen.getByTestId("lorv-submit").textContent).toBe("让Tessarin开工");
  });
});

describe("the seed goal", () => {
  it("starts the agent when not ready and runs the seed once; a new mount runs it again", async () => {
    const agent = fakeAgent({ "POST /api/plan": json({}) });
    const bridge = fakeBridge();
    const first = render(<LocalAgentPanel bridge={bridge} client={agent.client} seedGoal="访谈方案" />);
    await wait(500);
    await settle();
    expect(bridge.sidecar_start).toHaveBeenCalledTimes(1);
    expect(agent.count("POST /api/plan")).toBe(1);
    first.rerender(<LocalAgentPanel bridge={bridge} client={agent.client} seedGoal="访谈方案" />);
    await wait(1000);
    expect(agent.count("POST /api/plan")).toBe(1);
    first.unmount();
    render(<LocalAgentPanel bridge={bridge} client={agent.client} seedGoal="访谈方案" />);
    await wait(600);
    expect(agent.count("POST /api/plan")).toBe(2);
  });

  it("an unmount before 500 ms cancels it", async () => {
    const agent = fakeAgent(HEALTHY);
    const view = render(<LocalAgentPanel bridge={fakeBridge()} client={agent.client} seedGoal="访谈方案" />);
    await wait(100);
    view.unmount();
    await wait(1000);
    expect(agent.count("POST /api/plan")).toBe(0);
  });
});

describe("the capability panel", () => {
  it("says the agent is not started while not ready", async () => {
    render(<LocalAgentPanel bridge={fakeBridge()} client={fakeAgent({}).client} />);
    await settle();
    fireEvent.click(screen.getByTestId("lorv-caps-toggle"));
    expect(screen.queryByTestId("lorv-caps-body")).toBeNull();
    expect(document.body.textContent).toContain("本地orvik未启动");
  });

  it("a click on the open section closes it; a second opens and loads it again", async () => {
    const agent = fakeAgent({ ...HEALTHY, "GET /api/policy": json({ mode: "guarded", modes: ["strict", "guarded", "open"] }), "POST /api/policy": json({}) });
    render(<LocalAgentPanel bridge={fakeBridge()} client={agent.client} />);
    await settle();
    fireEvent.click(screen.getByTestId("lorv-caps-toggle"));
    const chip = () => screen.getByTestId("lorv-caps-policy");
    fireEvent.click(chip());
    await settle();
    expect(screen.getByTestId("lorv-caps-section").textContent).toContain("当前红线模式：guarded");
    fireEvent.click(chip());
    expect(screen.queryByTestId("lorv-caps-section")).toBeNull();
    fireEvent.click(chip());
    await settle();
    expect(agent.count("GET /api/policy")).toBe(2);
    // a switch whose reply has no mode shows the chosen one
    fireEvent.click(screen.getByText("strict"));
    await settle();
    expect(screen.getByTestId("lorv-caps-body").textContent).toContain("能力红线已切换为 strict");
    expect(screen.getByTestId("lorv-caps-section").textContent).toContain("当前红线模式：strict");
  });

  it("a load refused with a status shows its error", async () => {
    const agent = fakeAgent({ ...HEALTHY, "GET /api/artifacts": json({}, 500) });
    render(<LocalAgentPanel bridge={fakeBridge()} client={agent.client} />);
    await settle();
    fireEvent.click(screen.getByTestId("lorv-caps-toggle"));
    fireEvent.click(screen.getByTestId("lorv-caps-artifacts"));
    await settle();
    expect(screen.getByTestId("lorv-caps-section").textContent).toContain("加载失败：HTTP 500");
  });
});
