// @vitest-environment jsdom
// The interview page over the browser-preview road (fetch to /iv-api, here
// answered in the test): the opening, a typed turn, the cards and the input
// bar's reasons; then the page's pure helpers.
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { errorText } from "../bridge/errors";
import { createMockBridge } from "../bridge/mockBridge";
import { MICROPHONE_MISSING_TEXT, MicrophoneMissing } from "./audio/micCapture";
import { PREVIEW_DEMO } from "../shell/previewDemo";
import { callErrorText, voiceChannelErrorText } from "./channels";
import { speechLanguageNote } from "./vocabulary";
import { buildExecutionGoal } from "./goal";
import { sendBlockReason, withDictation } from "./InterviewInputBar";
import type { PhoneCallOptions, VoiceChannels } from "./channels";
import { micStartError } from "./call/companionParts";
import { InterviewPage } from "./InterviewPage";
import { microphoneRefusalText } from "./voice/microphone";
import { defaultVoiceLabel } from "./useVoices";

configure({ asyncUtilTimeout: 10000 });

const VOICES = { voices: [{ voice_id: "v1", label: "薇薇", style: "知性", gender: "female", status: "verified" }], default_voice: "v1" };

/** The interview service over the preview's road: `opened` is added to its session's reply, `kept` is the session read back. */
function serviceFetch(turns: Record<string, unknown>[], { opened = {}, kept }: { opened?: Record<string, unknown>; kept?: Record<string, unknown> } = {}) {
  const sent: { method: string; url: string; body: unknown }[] = [];
  const f = vi.fn(async (url: string, init?: RequestInit) => {
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    const method = init?.method ?? "GET";
    sent.push({ method, url, body });
    const json = (value: unknown) => new Response(JSON.stringify(value), { status: 200 });
    if (url === "/iv-api/voices") return json(VOICES);
    if (url === "/iv-api/s-9" && method === "GET" && kept) return json(kept);
    if (url === "/iv-api/session") return json({ session_id: "s-9", reply: "你好，我是Quenna。", emotion: "joy", subtitle: [], ...opened });
    if (url === "/iv-api/turn") return json(turns.shift());
    if (url === "/iv-api/s-9/kickoff") return json({ project: { id: "cao_7" } });
    return new Response("", { status: 404 });
  });
  vi.stubGlobal("fetch", f);
  return sent;
}

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// a whole rendered page on a busy machine outlasts the default five seconds
describe("InterviewPage", { timeout: 30000 }, () => {
  it("opens an interview, sends a typed turn and shows its card and progress", async () => {
    const sent = serviceFetch([
      {
        reply: "明白了，谁会用它？",
        emotion: "curious",
        subtitle: [],
        cards_updated: [{ slot: "goal", statement: "咖啡店点单网站", status: "quoted", revision: 1 }],
        ready: false,
        missing: ["actors", "scenario", "scope", "constraints", "acceptance"],
        conflicts: [],
      },
    ]);
    const bridge = createMockBridge(PREVIEW_DEMO);
    render(<InterviewPage bridge={bridge} />);
    expect(screen.getByTestId("iv-send-reason").textContent).toBe("先开始访谈");
    expect(screen.getByTestId("iv-transcript").textContent).toContain("还没有对话");
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(screen.getByTestId("iv-transcript").textContent).toContain("你好，我是Quenna。"));
    expect(screen.queryByTestId("iv-start")).toBeNull();
    expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中");
    expect(screen.getByTestId("iv-send-reason").textContent).toBe("先写点内容");

    const input = screen.getByLabelText("访谈输入");
    fireEvent.change(input, { target: { value: "  做一个咖啡店的网站  " } });
    await act(async () => fireEvent.keyDown(input, { key: "Enter", ctrlKey: true }));
    await waitFor(() => expect(screen.getByTestId("iv-transcript").textContent).toContain("明白了，谁会用它？"));
    expect((input as HTMLTextAreaElement).value).toBe("");
    expect(sent.find((s) => s.url === "/iv-api/turn")?.body).toEqual({ session_id: "s-9", text: "做一个咖啡店的网站", modality: "text" });
    expect(document.querySelector(".iv-card[data-slot=goal] .iv-badge")?.textContent).toBe("原话记录");
    expect(screen.getByTestId("iv-progress").textContent).toContain("1/6");
    expect(screen.getByRole("button", { name: /需求卡（1）/ })).toBeTruthy();
    // the streamed turn is not there in the preview; its failure is the fall-back, not an error
    expect(document.querySelector(".iv-inputbar [role=alert]")).toBeNull();
  });

  it("leaving the tab and coming back, or reloading the page, finds the interview where it was", async () => {
    const reply = "明白了，谁会用它？";
    const card = { slot: "goal", statement: "咖啡店点单网站", status: "quoted", revision: 1 };
    const missing = ["actors", "scenario", "scope", "constraints", "acceptance"];
    const kept = {
      session_id: "s-9",
      phase: "discovery",
      messages: [
        { role: "assistant", text: "你好，我是Quenna。", emotion: "joy" },
        { role: "user", text: "做一个咖啡店的网站" },
        { role: "assistant", text: reply, emotion: "curious" },
      ],
      cards: [card],
      readiness: { ready: false, missing, conflicts: [], required: ["goal", ...missing] },
    };
    const sent = serviceFetch([{ reply, emotion: "curious", subtitle: [], cards_updated: [card], ready: false, missing, conflicts: [] }], { kept });
    const bridge = createMockBridge(PREVIEW_DEMO);
    const tab = render(<InterviewPage bridge={bridge} />);
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    fireEvent.change(screen.getByLabelText("访谈输入"), { target: { value: "做一个咖啡店的网站" } });
    await act(async () => fireEvent.click(screen.getByText("发送")));
    await waitFor(() => expect(screen.getByTestId("iv-transcript").textContent).toContain(reply));

    // an answer half typed waits with it
    fireEvent.change(screen.getByLabelText("访谈输入"), { target: { value: "还想加外卖" } });
    const shown = () => ({
      said: [...document.querySelectorAll(".iv-msg")].map((m) => m.textContent),
      draft: (screen.getByLabelText("访谈输入") as HTMLTextAreaElement).value,
      goal: document.querySelector(".iv-card[data-slot=goal] .iv-card-text")?.textContent,
      progress: screen.getByTestId("iv-progress").textContent,
      start: screen.queryByTestId("iv-start"),
    });
    const before = shown();
    expect(before.said).toHaveLength(3);
    tab.unmount();
    render(<InterviewPage bridge={bridge} />);
    expect(shown()).toEqual(before);
    cleanup();

    // a reload: the page anew, its storage kept
    render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} />);
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    expect(shown()).toEqual(before);
    expect(sent.filter((r) => r.method !== "GET").map((r) => `${r.method} ${r.url}`)).toEqual(["POST /iv-api/session", "POST /iv-api/turn"]);
  });

  it("a new start offers the interview left open back in one line, and takes it back whole", async () => {
    const kept = {
      session_id: "s-9",
      messages: [
        { role: "assistant", text: "你好，我是Quenna。" },
        { role: "user", text: "做一个咖啡店的网站" },
        { role: "assistant", text: "谁会用它？" },
      ],
      cards: [{ slot: "goal", statement: "咖啡店点单网站", status: "quoted", revision: 1 }],
      readiness: { ready: false, missing: ["actors", "scenario", "scope", "constraints", "acceptance"], conflicts: [] },
    };
    localStorage.setItem("iv_session_id", "s-9");
    const sent = serviceFetch([], { kept });
    render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} />);
    const offer = await screen.findByTestId("iv-resume-offer");
    expect(offer.textContent).toBe("上次的访谈还在（你答了 1 句）：继续上次的访谈开始新访谈");
    expect(screen.queryByTestId("iv-start")).toBeNull();
    expect(screen.getByTestId("iv-transcript").textContent).toBe("点「继续上次的访谈」，接着上次的对话聊。");
    await act(async () => fireEvent.click(screen.getByTestId("iv-resume")));
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    expect([...document.querySelectorAll(".iv-msg")].map((m) => m.textContent)).toEqual(["你好，我是Quenna。", "做一个咖啡店的网站", "谁会用它？"]);
    expect(screen.getByTestId("iv-progress").textContent).toContain("1/6");
    expect(screen.queryByTestId("iv-resume-offer")).toBeNull();
    expect(sent.filter((r) => r.method !== "GET" || r.url !== "/iv-api/voices").map((r) => `${r.method} ${r.url}`)).toEqual(["GET /iv-api/s-9", "GET /iv-api/s-9"]);
  });

  it("the voice chosen is kept with its persona: a reload and a new start find it, another persona takes its own", async () => {
    const sent = serviceFetch([
      { reply: "好", subtitle: [] },
      { reply: "好", subtitle: [] },
    ]);
    const Picker = ({ onChange }: { onChange: (id: string) => void }) => (
      <>
        <button type="button" onClick={() => onChange("tovan")}>
          选 Tovan
        </button>
        <button type="button" onClick={() => onChange("brisna")}>
          选 Brisna
        </button>
      </>
    );
    const chosen = async () => {
      await waitFor(() => expect(document.querySelector("[data-testid=iv-voice-select] option[value=v1]")).not.toBeNull());
      return (screen.getByTestId("iv-voice-select") as HTMLSelectElement).value;
    };
    const page = () => render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} Picker={Picker} />);
    page();
    fireEvent.click(screen.getByText("选 Tovan"));
    await chosen();
    fireEvent.change(screen.getByTestId("iv-voice-select"), { target: { value: "v1" } });
    cleanup();
    page();
    expect(await chosen()).toBe("v1");
    cleanup();
    sessionStorage.clear();
    page();
    expect(await chosen()).toBe("v1");
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    const say = async (text: string) => {
      fireEvent.change(screen.getByLabelText("访谈输入"), { target: { value: text } });
      await act(async () => fireEvent.click(screen.getByText("发送")));
      await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    };
    await say("一");
    fireEvent.click(screen.getByText("选 Brisna"));
    await say("二");
    expect(sent.filter((r) => r.url === "/iv-api/turn").map((r) => (r.body as { voice_id?: string }).voice_id)).toEqual(["v1", "zh_female_vv_uranus_bigtts"]);
  });

  // What the page says of the assistant, before and during an interview: the
  // persona on the stage names it and gives the pronoun, and no other does.
  it.each([
    [null, "Velka", "她"],
    ["velka", "Velka", "她"],
    ["tovan", "Tovan", "他"],
    ["brisna", "Brisna", "她"],
    ["mine", "Quenna", "她"],
    ["gone", "Velka", "她"],
  ] as const)("persona %s goes by %s and %s everywhere", async (stored, name, pronoun) => {
    if (stored) localStorage.setItem("iv_avatar_id", stored);
    const sent = serviceFetch([]);
    const bridge = createMockBridge(PREVIEW_DEMO);
    bridge.avatar_extra_list = async () => [{ id: "mine", name: "我的模型", path: "/p/mine.vrm" }];
    const channels = {} as VoiceChannels;
    render(<InterviewPage bridge={bridge} channels={channels} />);
    if (stored === "mine") await waitFor(() => expect(screen.getByTestId("iv-transcript").textContent).toContain("Quenna"));
    const words = () =>
      [
        document.body.textContent ?? "",
        ...[...document.querySelectorAll("[title],[placeholder]")].flatMap((e) => [e.getAttribute("title") ?? "", e.getAttribute("placeholder") ?? ""]),
      ].join("\n");
    const before = words();
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    expect(sent.find((s) => s.url === "/iv-api/session")?.body).toEqual({ assistant_name: name });
    const said = `${before}\n${words()}`;
    expect(said).toContain(`还没聊到这块——把想法说给${name}，${pronoun}会帮你记在这儿。`);
    expect(said).toContain(`随时可以改${pronoun}记的卡片。`);
    expect(said).toContain(`点「开始访谈」，${name}会先跟你打个招呼。`);
    expect(said).toContain(`想到什么就说什么，${name}会把要点记到右边的卡片上`);
    expect(said).toContain(`随时开口打断${pronoun}；`);
    for (const other of ["Velka", "Tovan", "Brisna", "Quenna"].filter((n) => n !== name)) {
      // the service's greeting here is a fixed "Quenna"; every word of the page's own is checked
      const own = said.replaceAll("你好，我是Quenna。", "");
      expect(own, other).not.toContain(other);
    }
    expect(said).not.toContain(pronoun === "他" ? "她" : "他");
  });

  it("kicks the plan off through the same road as the interview, so the preview starts the project too", async () => {
    const sent = serviceFetch([{ reply: "方案好了", subtitle: [], ready: true, missing: [], plan: { title: "咖啡店点单", version: 1 } }]);
    const onGoCao = vi.fn();
    render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} onGoCao={onGoCao} />);
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    fireEvent.change(screen.getByLabelText("访谈输入"), { target: { value: "做一个咖啡店的网站" } });
    await act(async () => fireEvent.click(screen.getByText("发送")));
    await act(async () => fireEvent.click(await screen.findByTestId("iv-kickoff")));
    await waitFor(() => expect(onGoCao).toHaveBeenCalledWith("cao_7"));
    expect(sent.map((r) => r.url)).toContain("/iv-api/s-9/kickoff");
    expect(document.querySelector(".iv-inputbar [role=alert]")).toBeNull();
  });

  // A bar that comes with the plan goes after the call's controls: put before them it moved
  // 开始语音通话 and 挂断 from under the pointer, and the click landed on 开工.
  it("the bars the plan brings come after the call's controls, which stay where they were", async () => {
    serviceFetch([{ reply: "方案好了", subtitle: [], ready: true, missing: [], plan: { title: "咖啡店点单", version: 1 } }]);
    render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} channels={{} as VoiceChannels} onGoCao={vi.fn()} onGoLocalOrvik={vi.fn()} />);
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    const bars = () => [...screen.getByTestId("iv-bars").children].map((bar) => bar.getAttribute("data-testid"));
    const before = bars();
    expect(before).toContain("iv-phonebar");
    fireEvent.change(screen.getByLabelText("访谈输入"), { target: { value: "做一个咖啡店的网站" } });
    await act(async () => fireEvent.click(screen.getByText("发送")));
    await screen.findByTestId("iv-kickoff");
    expect(bars().slice(0, before.length)).toEqual(before);
  });

  // 挂断 stays where the pointer left it while the call's texts come and go: they used to stand
  // before it and the plan's bars after the call's, so a click on 挂断 as the state changed landed on 开工.
  it("a call's 挂断 stays put while the call's state and what it heard change", async () => {
    serviceFetch([{ reply: "方案好了", subtitle: [], ready: true, missing: [], plan: { title: "咖啡店点单", version: 1 } }]);
    let call: PhoneCallOptions | undefined;
    const channels = {
      startPhoneCall: async (options: PhoneCallOptions) => {
        call = options;
        return { stop: () => undefined };
      },
    } as unknown as VoiceChannels;
    render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} channels={channels} onGoCao={vi.fn()} onGoLocalOrvik={vi.fn()} />);
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    fireEvent.change(screen.getByLabelText("访谈输入"), { target: { value: "做一个咖啡店的网站" } });
    await act(async () => fireEvent.click(screen.getByText("发送")));
    await screen.findByTestId("iv-kickoff");
    await act(async () => fireEvent.click(screen.getByTestId("iv-phone-start")));
    const bar = await screen.findByTestId("iv-phonebar");
    await waitFor(() => expect(bar.firstElementChild).toBe(screen.getByTestId("iv-phone-hangup")));
    // its own row: the bars after it do not move as its texts change
    expect(bar.classList).toContain("iv-phonebar-call");
    const changes: [string, () => void][] = [
      ["speaking", () => call?.onState("speaking")],
      ["heard", () => call?.onPartial?.("做一个咖啡店")],
      ["listening", () => call?.onState("listening")],
    ];
    for (const [what, change] of changes) {
      await act(async () => change());
      expect(bar.firstElementChild, what).toBe(screen.getByTestId("iv-phone-hangup"));
    }
  });

  it("a preview whose development proxy reaches no service says to start it, the raw text behind 详情", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("", { status: 502 })),
    );
    render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} />);
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    const alert = await waitFor(() => document.querySelector(".iv-inputbar [role=alert]")!);
    expect(alert.querySelector("[data-testid=failure-say]")?.textContent).toBe(
      "预览的开发代理连不上后面的服务（HTTP 502）：先用 scripts/start.sh --interview 把访谈服务启动起来，再重试。",
    );
    const detail = alert.querySelector<HTMLElement>("[data-testid=failure-detail]")!;
    expect(detail.hidden).toBe(true);
    await act(async () => fireEvent.click(alert.querySelector("[data-testid=failure-toggle]")!));
    expect(detail.hidden).toBe(false);
    expect(detail.textContent).toBe("RUNTIME: HTTP 502");
    expect(screen.getByTestId("iv-error-action").textContent).toBe("重试");
  });

  it.each([
    ["en-US", 1],
    ["zh-CN", 0],
    [undefined, 0],
  ] as const)("a service hearing %s says so once where the microphone is offered", async (language, told) => {
    serviceFetch([], { opened: { recognition_language: language } });
    render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} channels={{} as VoiceChannels} />);
    const note = "语音识别目前只听得懂英语：按住说和语音通话请说英语，说中文请直接打字。";
    const saying = () => [...document.querySelectorAll("body *")].filter((el) => el.children.length === 0 && el.textContent?.includes("只听得懂")).length;
    expect(saying()).toBe(0);
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    expect(saying()).toBe(told);
    if (!told) return;
    const shown = screen.getByTestId("iv-speech-language");
    expect(shown.textContent).toBe(note);
    for (const offer of ["iv-mic", "iv-phone-start"]) expect(screen.getByTestId(offer).getAttribute("aria-describedby")?.split(" ")).toContain(shown.id);
  });

  it("the microphone's tip shows while the pointer is over it and goes when the button is let go", async () => {
    serviceFetch([]);
    render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} channels={{} as VoiceChannels} />);
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    const mic = screen.getByTestId("iv-mic");
    const tip = () => {
      const shown = [...document.querySelectorAll<HTMLElement>("[role=tooltip]")].filter((t) => !t.hidden);
      const titled = mic.getAttribute("title");
      return [...shown.map((t) => t.textContent), ...(titled ? [titled] : [])];
    };
    fireEvent.pointerEnter(mic);
    expect(tip()).toEqual(["按住说话（松手自动转成文字草稿）"]);
    await act(async () => fireEvent.pointerDown(mic));
    await act(async () => fireEvent.pointerUp(mic));
    // the pointer still over the button
    expect(tip()).toEqual([]);
    fireEvent.pointerLeave(mic);
    fireEvent.pointerEnter(mic);
    expect(tip().length).toBe(1);
  });

  it("choosing a persona stores it and takes its suggested voice for the next turn", async () => {
    const sent = serviceFetch([{ reply: "好", subtitle: [] }]);
    const Picker = ({ onChange }: { onChange: (id: string) => void }) => (
      <button type="button" onClick={() => onChange("tovan")}>
        选 Tovan
      </button>
    );
    render(<InterviewPage bridge={createMockBridge(PREVIEW_DEMO)} Picker={Picker} />);
    fireEvent.click(screen.getByText("选 Tovan"));
    expect(localStorage.getItem("iv_avatar_id")).toBe("tovan");
    await act(async () => fireEvent.click(screen.getByTestId("iv-start")));
    await waitFor(() => expect(sent.some((s) => s.url === "/iv-api/session")).toBe(true));
    expect(sent.find((s) => s.url === "/iv-api/session")?.body).toEqual({ assistant_name: "Tovan" });
    await waitFor(() => expect(screen.getByTestId("iv-status-chip").textContent).toBe("倾听中"));
    fireEvent.change(screen.getByLabelText("访谈输入"), { target: { value: "你好" } });
    await act(async () => fireEvent.click(screen.getByText("发送")));
    await waitFor(() => expect(sent.some((s) => s.url === "/iv-api/turn")).toBe(true));
    expect(sent.find((s) => s.url === "/iv-api/turn")?.body).toMatchObject({ voice_id: "zh_male_wennuanahu_uranus_bigtts" });
  });
});

describe("page helpers", () => {
  it.each([
    [false, "listening", "x", "先开始访谈"],
    [true, "thinking", "x", "Tovan正在想"],
    [true, "speaking", "  ", "先写点内容（说话中也可以打断）"],
    [true, "listening", "", "先写点内容"],
    [true, "speaking", "打断", ""],
  ] as const)("send reason with session %s, status %s, text %j: %j", (hasSession, status, text, reason) => {
    expect(sendBlockReason(hasSession, status, text, "Tovan")).toBe(reason);
  });

  it("appends dictation after one blank and replaces an empty draft", () => {
    expect(withDictation("", "hello")).toBe("hello");
    expect(withDictation("会议", "hello")).toBe("会议 hello");
  });

  it("builds the local agent's goal from the plan, else the confirmed cards, cut at 600", () => {
    expect(buildExecutionGoal({ problem_statement: " 点单太慢 ", goals: ["线上点单", " ", "取餐提醒"] }, [])).toBe("点单太慢\n目标：线上点单；取餐提醒");
    const cards = [
      { slot: "goal", statement: "记账", status: "confirmed" },
      { slot: "actors", statement: "我", status: "inferred" },
      { slot: "scope", statement: " 手机端 ", status: "confirmed" },
    ];
    expect(buildExecutionGoal(null, cards)).toBe("记账；手机端");
    expect(buildExecutionGoal({ problem_statement: "长".repeat(601) }, [])).toBe(`${"长".repeat(600)}…`);
  });

  it.each([
    ["NotAllowedError: Permission denied", "麦克风没打开或被拒绝——检查系统麦克风权限后重试，或直接打字。"],
    ["OFFLINE: 浏览器预览无流式 ASR", "浏览器预览（Mock 桥）下语音不可用——请用安装好的桌面端。"],
    ["socket timed out", "豆包实时语音连接超时——多半是网络波动或服务繁忙，稍后重试；反复出现请通过页脚「问题反馈」告诉我们。"],
    ["boom", "豆包实时语音暂时打不通——请重试一次；反复出现请通过页脚「问题反馈」联系我们。（boom）"],
  ])("channel error %j", (message, text) => {
    expect(voiceChannelErrorText(message, "豆包实时语音")).toBe(text);
  });

  it("names a failed detector load and a refused microphone for the call", () => {
    expect(callErrorText("no available backend found. ERR: [wasm] TypeError")).toMatch(/^语音引擎加载失败（多半是网络波动）.*（详情：no available backend/);
    expect(callErrorText("NotFoundError")).toBe("麦克风没打开或被拒绝——检查系统麦克风权限后重试，或直接打字。");
    expect(callErrorText("别的")).toBe("别的");
  });

  it("says a missing microphone is missing and that typing works, in push-to-talk, the call and the companions", () => {
    const missing = new MicrophoneMissing();
    expect(microphoneRefusalText(missing)).toBe("没有找到可用的麦克风——直接打字也完全可以");
    expect(callErrorText(errorText(missing))).toBe(MICROPHONE_MISSING_TEXT);
    expect(voiceChannelErrorText(micStartError(missing).message, "豆包实时语音")).toBe(MICROPHONE_MISSING_TEXT);
  });

  it.each([
    [null, null],
    ["zh-CN", null],
    ["zh", null],
    ["en-US", "语音识别目前只听得懂英语：按住说和语音通话请说英语，说中文请直接打字。"],
    ["fr-FR", "语音识别目前只听得懂fr-FR：按住说和语音通话请说fr-FR，说中文请直接打字。"],
  ])("speech heard in %j is told as %j", (language, note) => {
    expect(speechLanguageNote(language)).toBe(note);
  });

  it("names the default voice only when the list has it", () => {
    expect(defaultVoiceLabel(VOICES.voices, "v1")).toBe("默认 · 薇薇");
    expect(defaultVoiceLabel(VOICES.voices, "gone")).toBe("默认音色");
  });
});
