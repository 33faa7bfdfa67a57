import { useEffect, useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { STATUS_LABELS } from "./avatar/labels";
import type { Assistant } from "./avatar/personas";
import { InputFoot } from "./input/InputFoot";
import { InputNotes } from "./input/InputNotes";
import { MicButton } from "./input/MicButton";
import type { SessionError, SessionStatus } from "./session/sessionState";
import type { PushToTalk } from "./usePushToTalk";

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

/** The textarea grows with its text up to a limit, and takes the keyboard when a failure or a notice shows. */
function useInputArea(text: string, error: SessionError | null, notice: string | null, hasSession: boolean) {
  const area = useRef<HTMLTextAreaElement>(null);
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(120, Math.max(44, el.scrollHeight))}px`;
  }, [text]);
  useEffect(() => {
    if ((error || notice) && hasSession) area.current?.focus();
  }, [error, notice, hasSession]);
  return area;
}

export function InterviewInputBar(props: InterviewInputBarProps) {
  const { text, setText, onSend, status, hasSession, error, notice, dictation, speechNote, assistant } = props;
  const area = useInputArea(text, error, notice, hasSession);
  const reason = sendBlockReason(hasSession, status, text, assistant.name);
  const canSend = reason === "";

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey) && canSend) {
      e.preventDefault();
      onSend();
    }
  };

  return (
    <div className="iv-inputbar" data-testid="iv-inputbar">
      <InputNotes error={error} notice={notice} onDismissNotice={props.onDismissNotice} onRetry={props.onRetry} dictation={dictation} />
      <div className="iv-inputrow">
        <MicButton dictation={dictation} hasSession={hasSession} speechNote={speechNote} />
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
      <InputFoot speechNote={hasSession ? speechNote : null} reason={reason} />
    </div>
  );
}
