import { useCallback, useEffect, useRef, useState, type ComponentType } from "react";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import { ivTranscribeClip } from "../lib/interview/clip";
import { STATUS_LABELS } from "./avatar/labels";
import { assistantOf, BUILTIN_PERSONAS, findPersona, loadPersonas, type AvatarPersona, type Pronoun } from "./avatar/personas";
import { callErrorText, voiceChannelErrorText, type CallState, type Companion, type CompanionHandlers, type PhoneCall, type VoiceChannels } from "./channels";
import { buildExecutionGoal } from "./goal";
import { InterviewInputBar } from "./InterviewInputBar";
import { InterviewTranscript } from "./InterviewTranscript";
import { RequirementCardsPanel } from "./RequirementCards";
import { AVATAR_STORAGE_KEY } from "./session";
import type { SessionStatus } from "./sessionState";
import type { SubtitleLine } from "./subtitles";
import { useInterviewSession } from "./useInterviewSession";
import { callStateLabel } from "./vocabulary";
import { VoiceBar } from "./VoiceBar";

export interface StageProps {
  status: SessionStatus;
  speech: SubtitleLine[] | null;
  caption: string;
  emotion: string;
  avatarId: string | null;
  avatars: AvatarPersona[];
}

export interface PickerProps {
  value: string | null;
  onChange: (id: string) => void;
  avatars: AvatarPersona[];
}

export interface InterviewPageProps {
  bridge: NativeBridge;
  onGoLocalOrvik?: (goal: string) => void;
  onGoCao?: (projectId: string) => void;
  /** The speaking avatar; without one the stage shows the caption as text. */
  Stage?: ComponentType<StageProps>;
  Picker?: ComponentType<PickerProps>;
  /** The hands-free call and the two companions; without them no voice channel is offered. */
  channels?: VoiceChannels;
}

/** The stage as text: the status and the line being spoken. */
function TextStage({ status, caption }: StageProps) {
  return (
    <div className="iv-stage iv-stage-text" data-testid="iv-stage">
      <span className={`iv-chip iv-chip-${status}`}>{STATUS_LABELS[status]}</span>
      <p className="iv-caption">{caption}</p>
    </div>
  );
}

function readStoredAvatar(): string | null {
  try {
    return localStorage.getItem(AVATAR_STORAGE_KEY);
  } catch {
    return null;
  }
}

// The realtime companion is always Quenna, whoever is on the stage.
const MOSS_PRONOUN: Pronoun = "她";

interface CallView {
  state: CallState;
  partial: string;
}

export function InterviewPage({ bridge, onGoLocalOrvik, onGoCao, Stage = TextStage, Picker, channels }: InterviewPageProps) {
  const s = useInterviewSession(bridge);
  const [text, setText] = useState("");
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [avatarId, setAvatarId] = useState<string | null>(readStoredAvatar);
  const [avatars, setAvatars] = useState<AvatarPersona[]>([...BUILTIN_PERSONAS]);
  const [call, setCall] = useState<CallView | null>(null);
  const [callError, setCallError] = useState("");
  const [mossConfigured, setMossConfigured] = useState(false);
  const [mossActive, setMossActive] = useState(false);
  const [mossLine, setMossLine] = useState("");
  const [duplexActive, setDuplexActive] = useState(false);
  const [duplexLine, setDuplexLine] = useState("");
  const callRef = useRef<PhoneCall | null>(null);
  const mossRef = useRef<Companion | null>(null);
  const duplexRef = useRef<Companion | null>(null);
  const mounted = useRef(true);
  const sendRef = useRef(s.send);
  sendRef.current = s.send;
  const transcribe = useCallback((clip: Blob) => ivTranscribeClip(bridge, clip), [bridge]);

  useEffect(() => {
    mounted.current = true;
    let live = true;
    void loadPersonas(bridge).then((list) => {
      if (live) setAvatars(list);
    });
    bridge.moss_live_status().then(
      (status) => {
        if (live) setMossConfigured(status?.configured === true);
      },
      () => undefined,
    );
    return () => {
      live = false;
      mounted.current = false;
      callRef.current?.stop();
      mossRef.current?.stop();
      duplexRef.current?.stop();
      callRef.current = mossRef.current = duplexRef.current = null;
    };
  }, [bridge]);

  // one persona names the assistant everywhere: the one on the stage
  const assistant = assistantOf(findPersona(avatars, avatarId));
  const { setVoiceId, setAssistantName } = s;
  useEffect(() => setAssistantName(assistant.name), [assistant.name, setAssistantName]);
  useEffect(() => {
    if (avatarId === null) return;
    try {
      localStorage.setItem(AVATAR_STORAGE_KEY, avatarId);
    } catch {
      // the choice then lasts for this page only
    }
    const persona = findPersona(avatars, avatarId);
    if (persona?.suggestedVoice) setVoiceId(persona.suggestedVoice);
  }, [avatarId, avatars, setVoiceId]);

  const status = s.status;
  useEffect(() => {
    const c = callRef.current;
    if (!c) return;
    if (status === "speaking") c.markSpeaking();
    else c.markSpeakingDone();
  }, [status]);

  const { stopSpeaking } = s;
  useEffect(() => {
    if (status !== "speaking") return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      stopSpeaking();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [status, stopSpeaking]);

  const sendInput = () => {
    const said = text.trim();
    if (!said) return;
    setText("");
    void s.send(said);
  };

  // --- voice channels: at most one runs ---

  const hangUpCall = () => {
    callRef.current?.stop();
    callRef.current = null;
    setCall(null);
  };
  const hangUpMoss = () => {
    mossRef.current?.stop();
    mossRef.current = null;
    setMossActive(false);
    setMossLine("");
  };
  const hangUpDuplex = () => {
    duplexRef.current?.stop();
    duplexRef.current = null;
    setDuplexActive(false);
    setDuplexLine("");
  };

  const companionHandlers = (setLine: (line: string) => void, ready: string, ended: () => void, pronoun: Pronoun): CompanionHandlers => ({
    onReady: () => setLine(ready),
    onAssistantText: (t, final) => {
      if (final && t) setLine(`${pronoun}说：${t}`);
    },
    onUserText: (t) => {
      if (t) setLine(`你说：${t}`);
    },
    onStatus: (t) => setLine(t),
    onError: (t) => setLine(`出错：${t}`),
    onEnded: ended,
  });

  const startMoss = async (): Promise<boolean> => {
    if (!channels) return false;
    setMossLine("");
    hangUpCall();
    hangUpDuplex();
    try {
      const companion = await channels.startMossLive(
        bridge,
        companionHandlers(
          setMossLine,
          "已接通，直接开口说话就行（随时打断她）。",
          () => {
            mossRef.current = null;
            setMossActive(false);
            setMossLine("");
          },
          MOSS_PRONOUN,
        ),
      );
      if (!mounted.current) {
        companion.stop();
        return false;
      }
      mossRef.current = companion;
      setMossActive(true);
      return true;
    } catch (err) {
      if (mounted.current) setMossLine(voiceChannelErrorText(errorText(err), "moss 通道"));
      return false;
    }
  };

  const startDuplex = async () => {
    if (!channels) return;
    setDuplexLine("");
    hangUpCall();
    hangUpMoss();
    try {
      const companion = await channels.startDuplexVoice(
        bridge,
        companionHandlers(
          setDuplexLine,
          "已接通豆包实时语音，直接开口说话（随时打断）。",
          () => {
            duplexRef.current = null;
            setDuplexActive(false);
            setDuplexLine("");
          },
          assistant.pronoun,
        ),
        { personaName: assistant.name, pronoun: assistant.pronoun },
      );
      if (!mounted.current) return companion.stop();
      duplexRef.current = companion;
      setDuplexActive(true);
    } catch (err) {
      if (!mounted.current) return;
      const message = errorText(err);
      if (mossConfigured && !mossRef.current) {
        setDuplexLine(`豆包实时语音暂时打不通——自动切换 moss 兜底…（原因：${message.slice(0, 60)}）`);
        if (await startMoss()) setDuplexLine("");
      } else {
        setDuplexLine(voiceChannelErrorText(message, "豆包实时语音"));
      }
    }
  };

  const startCall = async () => {
    if (!channels) return;
    setCallError("");
    hangUpDuplex();
    hangUpMoss();
    try {
      const started = await channels.startPhoneCall({
        transcribe,
        submit: (heard) => {
          setText("");
          void sendRef.current(heard);
        },
        stopSpeaking: s.stopSpeaking,
        onState: (state) => setCall((c) => (c ? { ...c, state } : c)),
        bridge,
        onPartial: (partial) => setCall((c) => (c ? { ...c, partial } : c)),
      });
      if (!mounted.current) return started.stop();
      callRef.current = started;
      setCall({ state: "listening", partial: "" });
    } catch (err) {
      if (mounted.current) setCallError(callErrorText(errorText(err)));
    }
  };

  const speaking = s.speech && s.speakLine >= 0 ? s.speech[s.speakLine] : undefined;
  const speakingMessage = s.messages.find((m) => m.id === s.speakingId);
  const hasSession = s.sessionId !== null;
  const noChannel = !call && !mossActive && !duplexActive;

  return (
    <div className="interview-root" data-testid="iv-root">
      <div className="iv-columns">
        <section className="iv-left">
          <Stage
            status={s.status}
            speech={s.speech}
            caption={speaking?.text ?? ""}
            emotion={speakingMessage?.emotion ?? ""}
            avatarId={avatarId}
            avatars={avatars}
          />
          {!hasSession ? (
            <div className="iv-start">
              <button type="button" className="iv-btn iv-btn-warm iv-start-btn" data-testid="iv-start" onClick={() => void s.start()}>
                开始访谈
              </button>
              <p>数字人会问你几个问题，把想法变成一份能落地的需求方案。随时可以改{assistant.pronoun}记的卡片。</p>
            </div>
          ) : null}
          <InterviewTranscript messages={s.messages} speakingId={s.speakingId} speakLine={s.speakLine} assistant={assistant} />
          <button type="button" className="iv-drawer-toggle" aria-expanded={drawerOpen} onClick={() => setDrawerOpen((o) => !o)}>
            {drawerOpen ? "收起需求卡" : `需求卡${s.cards.length > 0 ? `（${s.cards.length}）` : ""}`}
          </button>
        </section>
        <div className={`iv-right${drawerOpen ? " open" : ""}`}>
          <RequirementCardsPanel
            cards={s.cards}
            readiness={s.readiness}
            plan={s.plan}
            hasSession={hasSession}
            finished={s.finished}
            busyPlan={s.busyPlan}
            busyExport={s.busyExport}
            onSave={(slot, patch) => void s.patchCard(slot, patch)}
            onGeneratePlan={() => void s.generatePlan()}
            onExportPlan={() => void s.exportPlan()}
            onStartNew={s.startNew}
            assistant={assistant}
          />
        </div>
      </div>

      <div className="iv-bars" data-testid="iv-bars">
        {channels && !duplexActive ? (
          <div className="iv-phonebar" data-testid="iv-sd-entry">
            <button
              type="button"
              className="iv-btn iv-btn-warm"
              data-testid="iv-sd-entry-start"
              title="豆包 Seeduplex 全双工实时对话（主通道：同栈音色+联网+全双工打断）"
              onClick={() => void startDuplex()}
            >
              📞 豆包实时陪伴
            </button>
            <span className="iv-note">随时开口的实时语音对话（无需先开始访谈）；与传统语音通话互斥。</span>
          </div>
        ) : null}
        {callError ? (
          <div className="iv-phonebar iv-alert iv-alert-err" role="alert">
            <span>📞 打不通：{callError}</span>
            <button type="button" className="iv-btn" onClick={() => setCallError("")}>
              知道了
            </button>
          </div>
        ) : null}
        {(s.plan || s.finished) && onGoLocalOrvik ? (
          <div className="iv-phonebar iv-execbar" data-testid="iv-execbar">
            <button type="button" className="iv-btn iv-btn-warm" data-testid="iv-golocalorvik" onClick={() => onGoLocalOrvik(buildExecutionGoal(s.plan, s.cards))}>
              🧠 交给本地orvik执行
            </button>
            <span className="iv-note">把访谈整理出的方案直接交给Tessarin团队开工（本地万能功能执行）。</span>
          </div>
        ) : null}
        {s.plan && onGoCao ? (
          <div className="iv-phonebar iv-execbar" data-testid="iv-kickoffbar">
            <button
              type="button"
              className="iv-btn iv-btn-warm"
              data-testid="iv-kickoff"
              disabled={s.busyKickoff}
              onClick={() =>
                void s.kickoff().then((id) => {
                  if (id) onGoCao(id);
                })
              }
            >
              {s.busyKickoff ? "正在组建团队…" : "🤖 开工：组建 AI 员工团队"}
            </button>
            <span className="iv-note">按方案自动组队（产品/后端/前端/测试/审查），在「CAO 任务」页签实时看进度。</span>
          </div>
        ) : null}
        {channels && hasSession ? (
          <div className="iv-phonebar" data-testid="iv-phonebar">
            {call ? (
              <>
                {call.state === "listening" ? <span data-testid="iv-phone-live">📞 语音通话中 · {callStateLabel(call.state, assistant.pronoun)}（随时打断{assistant.pronoun}）</span> : null}
                {call.partial ? <span data-testid="iv-phone-partial">{assistant.pronoun}听到的：{call.partial}</span> : null}
                {s.status === "speaking" ? (
                  <button type="button" className="iv-btn" data-testid="iv-stop-speaking" onClick={s.stopSpeaking}>
                    ✋ 停一下（Esc）
                  </button>
                ) : null}
                <button type="button" className="iv-btn" onClick={hangUpCall}>
                  挂断
                </button>
              </>
            ) : (
              <>
                <button type="button" className="iv-btn iv-btn-warm" data-testid="iv-phone-start" onClick={() => void startCall()}>
                  📞 开始语音通话
                </button>
                <span className="iv-note">像打电话一样聊，随时开口打断{assistant.pronoun}；挂断随时回文字模式。</span>
                {mossConfigured ? (
                  <button
                    type="button"
                    className="iv-btn"
                    data-testid="iv-moss-start"
                    title="MOSS-Live 全双工实时对话（兜底通道：豆包不可用时切换）"
                    onClick={() => void startMoss()}
                  >
                    🌙 moss 兜底
                  </button>
                ) : null}
              </>
            )}
          </div>
        ) : null}
        {mossActive ? (
          <div className="iv-phonebar" data-testid="iv-mossbar">
            <span data-testid="iv-moss-live">🌙 moss-live 实时陪伴中</span>
            {mossLine ? <span className="iv-note">{mossLine}</span> : null}
            <button type="button" className="iv-btn" onClick={hangUpMoss}>
              挂断 moss
            </button>
          </div>
        ) : null}
        {duplexActive ? (
          <div className="iv-phonebar" data-testid="iv-sdbar">
            <span data-testid="iv-sd-live">📞 豆包实时陪伴中</span>
            {duplexLine ? <span className="iv-note">{duplexLine}</span> : null}
            <button type="button" className="iv-btn" onClick={hangUpDuplex}>
              挂断豆包
            </button>
          </div>
        ) : null}
        {!duplexActive && duplexLine ? (
          <div className="iv-phonebar iv-alert iv-alert-err" role="alert" data-testid="iv-sd-error">
            <span>{duplexLine}</span>
            <button type="button" className="iv-btn" onClick={() => setDuplexLine("")}>
              知道了
            </button>
          </div>
        ) : null}
        {noChannel && mossLine ? (
          <div className="iv-phonebar iv-alert iv-alert-err" role="alert">
            <span>{mossLine}</span>
            <button type="button" className="iv-btn" onClick={() => setMossLine("")}>
              知道了
            </button>
          </div>
        ) : null}
      </div>

      <div className="iv-voicerow">
        <VoiceBar bridge={bridge} voiceId={s.voiceId} setVoiceId={s.setVoiceId} />
        {Picker ? <Picker value={avatarId} onChange={setAvatarId} avatars={avatars} /> : null}
      </div>
      <InterviewInputBar
        text={text}
        setText={setText}
        onSend={sendInput}
        status={s.status}
        hasSession={hasSession}
        error={s.error}
        notice={s.notice}
        onDismissNotice={s.dismissNotice}
        onRetry={() => s.error?.retry()}
        transcribe={transcribe}
        bridge={bridge}
        assistant={assistant}
      />
    </div>
  );
}
