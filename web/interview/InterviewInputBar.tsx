import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { STATUS_LABELS } from "./avatar/labels";
import type { Assistant } from "./avatar/personas";
import type { SessionError, SessionStatus } from "./session/sessionState";
import { SessionFailure } from "./SessionFailure";
import type { DictationState, PushToTalk } from "./usePushToTalk";

export interface InterviewInputBarProps {
  text: string;
  setText: (text: string) => void;
  onSend: () => void;
  status: SessionStatus;
  hasSession: boolean;
  error: SessionError | null;
  notice: string | null;
  onDismissNotice: () => void;
  onRetry: () => void;
  /** the microphone button's push-to-talk */
  dictation: PushToTalk;
  /** what speech recognition understands, when a person should be told (speechLanguageNote) */
  speechNote: string | null;
  assistant: Assistant;
}

/** The element that says which language speech is heard in, for what offers the microphone to point at. */
export const SPEECH_NOTE_ID = "iv-speech-language";

const MIC_LABELS: Record<DictationState, [string, string]> = {
  idle: ["🎤 按住说", "按住说话（松手自动转成文字草稿）"],
  recording: ["● 松手结束", "松手结束并转写"],
  recognizing: ["…识别中", "识别中…"],
};

/** Why sending is not possible, or nothing when it is. */
export function sendBlockReason(hasSession: boolean, status: SessionStatus, text: string, assistantName: string): string {
  if (!hasSession) return "先开始访谈";
  if (status === "thinking") return `${assistantName}正在想`;
  if (text.trim() === "") return status === "speaking" ? "先写点内容（说话中也可以打断）" : "先写点内容";
  return "";
}

/** The dictated text joins a non-empty draft after one blank. */
export function withDictation(draft: string, heard: string): string {
  return draft === "" ? heard : `${draft} ${heard}`;
}

export function InterviewInputBar(props: InterviewInputBarProps) {
  const { text, setText, onSend, status, hasSession, error, notice, onDismissNotice, onRetry, dictation, speechNote, assistant } = props;
  const area = useRef<HTMLTextAreaElement>(null);
  // the microphone's tip shows while the pointer is over it, until the button is let go
  const [tip, setTip] = useState<"shown" | "gone">("gone");

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(120, Math.max(44, el.scrollHeight))}px`;
  }, [text]);

  useEffect(() => {
    if ((error || notice) && hasSession) area.current?.focus();
  }, [error, notice, hasSession]);

  const reason = sendBlockReason(hasSession, status, text, assistant.name);
  const canSend = reason === "";

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey) && canSend) {
      e.preventDefault();
      onSend();
    }
  };

  const voice = dictation.state;
  const [micLabel, micTip] = MIC_LABELS[voice];
  return (
    <div className="iv-inputbar" data-testid="iv-inputbar">
      {error ? (
        <SessionFailure error={error} onRetry={onRetry} />
      ) : notice ? (
        <div className="iv-alert iv-alert-note" role="status">
          <span>{notice}</span>
          <button type="button" className="iv-btn" onClick={onDismissNotice}>
            知道了
          </button>
        </div>
      ) : null}
      {voice === "recording" && dictation.partial ? (
        <div className="iv-voice-note" data-testid="iv-voice-partial">
          正在听：{dictation.partial}
        </div>
      ) : null}
      {dictation.error ? (
        <div className="iv-voice-note iv-voice-error" data-testid="iv-voice-error">
          <span>{dictation.error}</span>
          <button type="button" className="iv-btn" onClick={dictation.dismissError}>
            知道了
          </button>
        </div>
      ) : null}
      <div className="iv-inputrow">
        <span className="iv-micwrap">
          <button
            type="button"
            className={`iv-mic ${voice}`}
            data-testid="iv-mic"
            disabled={!hasSession}
            aria-describedby={speechNote ? `iv-mic-tip ${SPEECH_NOTE_ID}` : "iv-mic-tip"}
            onPointerEnter={() => setTip("shown")}
            onPointerDown={() => void dictation.press()}
            onPointerUp={() => {
              setTip("gone");
              dictation.release();
            }}
            onPointerLeave={() => {
              setTip("gone");
              dictation.leave();
            }}
          >
            {micLabel}
          </button>
          <span className="iv-mic-tip" id="iv-mic-tip" role="tooltip" data-testid="iv-mic-tip" hidden={tip === "gone"}>
            {micTip}
          </span>
        </span>
        <span className={`iv-chip iv-chip-${status}`} data-testid="iv-status-chip">
          {STATUS_LABELS[status]}
        </span>
        <textarea
          ref={area}
          className="iv-input"
          rows={1}
          aria-label="访谈输入"
          placeholder={hasSession ? `想到什么就说什么，${assistant.name}会把要点记到右边的卡片上…（Ctrl+Enter 发送）` : "点「开始访谈」后就能对话了"}
          disabled={!hasSession && status === "idle" && !error}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={onKeyDown}
        />
        <button type="button" className="iv-btn iv-btn-warm iv-send" title={reason || "发送（Ctrl+Enter）"} disabled={!canSend} onClick={onSend}>
          发送
        </button>
      </div>
      {(speechNote && hasSession) || (!canSend && reason) ? (
        <div className="iv-inputfoot">
          {speechNote && hasSession ? (
            <span className="iv-speech-language" id={SPEECH_NOTE_ID} data-testid="iv-speech-language">
              {speechNote}
            </span>
          ) : null}
          {!canSend && reason ? (
            <div className="iv-send-reason" data-testid="iv-send-reason">
              {reason}
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
