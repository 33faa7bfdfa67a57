import "./interview.css";
import "./avatar/avatar.css";
import { useEffect, useRef, useState, type ComponentType, type RefObject } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import { STATUS_LABELS } from "./avatar/labels";
import { assistantOf, BUILTIN_PERSONAS, findPersona, loadPersonas, type AvatarPersona } from "./avatar/personas";
import type { VoiceChannels } from "./channels";
import { buildExecutionGoal } from "./goal";
import { useKeptDraft } from "./keptDraft";
import { usePersonaVoice } from "./keptVoice";
import { InterviewInputBar, SPEECH_NOTE_ID } from "./InterviewInputBar";
import { InterviewTranscript } from "./InterviewTranscript";
import { RequirementCardsPanel } from "./RequirementCards";
import { ResumeOffer } from "./ResumeOffer";
import { AVATAR_STORAGE_KEY } from "./session/session";
import type { SessionStatus } from "./session/sessionState";
import type { SubtitleLine } from "./session/subtitles";
import { useInterviewSession } from "./useInterviewSession";
import { useVoiceChannels } from "./useVoiceChannels";
import { callStateLabel, speechLanguageNote } from "./vocabulary";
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

/** What an empty transcript says while the interview is being taken back or offered back. */
function transcriptNote(s: { readingBack: boolean; resumable: unknown }): string | undefined {
  if (s.readingBack) return "正在从访谈服务取回这场访谈…";
  if (s.resumable) return "点「继续上次的访谈」，接着上次的对话聊。";
  return undefined;
}

/**
 * While the card drawer is open, Esc closes it (before the key stops the
 * speech) and gives the keyboard back to the toggle, as the drawer hides
 * what held it.
 */
function useEscapeClosesDrawer(open: boolean, setOpen: (open: boolean) => void, toggle: RefObject<HTMLButtonElement | null>): void {
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      setOpen(false);
      toggle.current?.focus();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open, setOpen, toggle]);
}

function readStoredAvatar(): string | null {
  try {
    return localStorage.getItem(AVATAR_STORAGE_KEY);
  } catch {
    return null;
  }
}

export function InterviewPage({ bridge, onGoLocalOrvik, onGoCao, Stage = TextStage, Picker, channels }: InterviewPageProps) {
  const s = useInterviewSession(bridge);
  const [text, setText] = useKeptDraft();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const drawerToggle = useRef<HTMLButtonElement>(null);
  useEscapeClosesDrawer(drawerOpen, setDrawerOpen, drawerToggle);
  const [avatarId, setAvatarId] = useState<string | null>(readStoredAvatar);
  const [avatars, setAvatars] = useState<AvatarPersona[]>([...BUILTIN_PERSONAS]);

  useEffect(() => {
    let live = true;
    void loadPersonas(bridge).then((list) => {
      if (live) setAvatars(list);
    });
    return () => {
      live = false;
    };
  }, [bridge]);

  // one persona names the assistant everywhere: the one on the stage
  const assistant = assistantOf(findPersona(avatars, avatarId));
  const hasSession = s.sessionId !== null;
  const voice = useVoiceChannels({
    bridge,
    channels,
    assistant,
    hasSession,
    status: s.status,
    send: (heard) => void s.send(heard),
    stopSpeaking: s.stopSpeaking,
    draft: text,
    setDraft: setText,
  });
  const { call, duplex, moss } = voice;
  const { setVoiceId, setAssistantName } = s;
  useEffect(() => setAssistantName(assistant.name), [assistant.name, setAssistantName]);
  const { choosePersona, chooseVoice } = usePersonaVoice(avatarId, avatars, s.voiceId, setAvatarId, setVoiceId);

  const status = s.status;
  const { stopSpeaking } = s;
  useEffect(() => {
    if (status !== "speaking") return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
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

  const speechNote = speechLanguageNote(s.recognitionLanguage);
  const speaking = s.speech && s.speakLine >= 0 ? s.speech[s.speakLine] : undefined;
  const speakingMessage = s.messages.find((m) => m.id === s.speakingId);

  return (
    <div className="interview-root" data-testid="iv-root">
      <div className="iv-columns">
        <section className="iv-left">
          <Stage status={s.status} speech={s.speech} caption={speaking?.text ?? ""} emotion={speakingMessage?.emotion ?? ""} avatarId={avatarId} avatars={avatars} />
          {!hasSession && (s.resumable || s.readingBack) ? (
            <ResumeOffer resumable={s.resumable} onResume={s.resume} onStartNew={() => void s.declineResume()} />
          ) : !hasSession ? (
            <div className="iv-start">
              <button type="button" className="iv-btn iv-btn-warm iv-start-btn" data-testid="iv-start" onClick={() => void s.start()}>
                开始访谈
              </button>
              <p>数字人会问你几个问题，把想法变成一份能落地的需求方案。随时可以改{assistant.pronoun}记的卡片。</p>
            </div>
          ) : null}
          <InterviewTranscript messages={s.messages} speakingId={s.speakingId} speakLine={s.speakLine} assistant={assistant} emptyNote={transcriptNote(s)} />
          <button ref={drawerToggle} type="button" className="iv-drawer-toggle" data-layer="overlay" aria-expanded={drawerOpen} onClick={() => setDrawerOpen((o) => !o)}>
            {drawerOpen ? "收起需求卡" : `需求卡${s.cards.length > 0 ? `（${s.cards.length}）` : ""}`}
          </button>
        </section>
        {/* a drawer over the stage and the transcript in a narrow window */}
        <div className={`iv-right${drawerOpen ? " open" : ""}`} data-layer="overlay">
          <RequirementCardsPanel
            cards={s.cards}
            readiness={s.readiness}
            plan={s.plan}
            planFresh={s.planFresh}
            hasSession={hasSession}
            readingBack={s.readingBack}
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
        {channels && !duplex.active ? (
          <div className="iv-phonebar" data-testid="iv-sd-entry">
            <button
              type="button"
              className="iv-btn iv-btn-warm"
              data-testid="iv-sd-entry-start"
              title="豆包 Seeduplex 全双工实时对话（主通道：同栈音色+联网+全双工打断）"
              onClick={() => void duplex.start()}
            >
              📞 豆包实时陪伴
            </button>
            <span className="iv-note">随时开口的实时语音对话（无需先开始访谈）；与传统语音通话互斥。</span>
          </div>
        ) : null}
        {channels && hasSession ? (
          <div className={call ? "iv-phonebar iv-phonebar-call" : "iv-phonebar"} data-testid="iv-phonebar">
            {call ? (
              <>
                {/* first, so the texts that come and go with the call's state never move it from under the pointer */}
                <button type="button" className="iv-btn" data-testid="iv-phone-hangup" onClick={voice.hangUpCall}>
                  挂断
                </button>
                {s.status === "speaking" ? (
                  <button type="button" className="iv-btn" data-testid="iv-stop-speaking" onClick={s.stopSpeaking}>
                    ✋ 停一下（Esc）
                  </button>
                ) : null}
                {call.state === "listening" ? (
                  <span data-testid="iv-phone-live">
                    📞 语音通话中 · {callStateLabel(call.state, assistant.pronoun)}（随时打断{assistant.pronoun}）
                  </span>
                ) : null}
                {call.partial ? (
                  <span data-testid="iv-phone-partial">
                    {assistant.pronoun}听到的：{call.partial}
                  </span>
                ) : null}
              </>
            ) : (
              <>
                <button
                  type="button"
                  className="iv-btn iv-btn-warm"
                  data-testid="iv-phone-start"
                  aria-describedby={speechNote ? SPEECH_NOTE_ID : undefined}
                  onClick={() => void voice.startCall()}
                >
                  📞 开始语音通话
                </button>
                <span className="iv-note">像打电话一样聊，随时开口打断{assistant.pronoun}；挂断随时回文字模式。</span>
                {moss.configured ? (
                  <button
                    type="button"
                    className="iv-btn"
                    data-testid="iv-moss-start"
                    title="MOSS-Live 全双工实时对话（兜底通道：豆包不可用时切换）"
                    onClick={() => void moss.start()}
                  >
                    🌙 moss 兜底
                  </button>
                ) : null}
              </>
            )}
          </div>
        ) : null}
        {voice.callError ? (
          <div className="iv-phonebar iv-alert iv-alert-err" role="alert">
            <span>📞 打不通：{voice.callError}</span>
            <button type="button" className="iv-btn" onClick={voice.dismissCallError}>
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
        {moss.active ? (
          <div className="iv-phonebar" data-testid="iv-mossbar">
            <span data-testid="iv-moss-live">🌙 moss-live 实时陪伴中</span>
            {moss.line ? <span className="iv-note">{moss.line}</span> : null}
            <button type="button" className="iv-btn" onClick={moss.hangUp}>
              挂断 moss
            </button>
          </div>
        ) : null}
        {duplex.active ? (
          <div className="iv-phonebar" data-testid="iv-sdbar">
            <span data-testid="iv-sd-live">📞 豆包实时陪伴中</span>
            {duplex.line ? <span className="iv-note">{duplex.line}</span> : null}
            <button type="button" className="iv-btn" onClick={duplex.hangUp}>
              挂断豆包
            </button>
          </div>
        ) : null}
        {!duplex.active && duplex.line ? (
          <div className="iv-phonebar iv-alert iv-alert-err" role="alert" data-testid="iv-sd-error">
            <span>{duplex.line}</span>
            <button type="button" className="iv-btn" onClick={duplex.dismissLine}>
              知道了
            </button>
          </div>
        ) : null}
        {voice.idle && moss.line ? (
          <div className="iv-phonebar iv-alert iv-alert-err" role="alert">
            <span>{moss.line}</span>
            <button type="button" className="iv-btn" onClick={moss.dismissLine}>
              知道了
            </button>
          </div>
        ) : null}
      </div>

      <div className="iv-voicerow">
        <VoiceBar bridge={bridge} voiceId={s.voiceId} setVoiceId={chooseVoice} />
        {Picker ? <Picker value={avatarId} onChange={choosePersona} avatars={avatars} /> : null}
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
        dictation={voice.pushToTalk}
        speechNote={speechNote}
        assistant={assistant}
      />
    </div>
  );
}
