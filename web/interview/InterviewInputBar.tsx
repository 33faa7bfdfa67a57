import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { errorText } from "../bridge/errors";
import { isStreamingAsrEnabled, type AsrBridge } from "../lib/interview/asrStream";
import { FailureExplained } from "../lib/failure/FailureExplained";
import type { FailureContext } from "../lib/failure/explain";
import { codeOfKind, IviError, type IviErrorKind } from "../lib/interview/errors";
import { ROAD } from "../lib/interview/road";
import { STATUS_LABELS } from "./avatar/labels";
import type { Assistant } from "./avatar/personas";
import type { SessionError, SessionStatus } from "./sessionState";
import { errorKindText } from "./vocabulary";
import { ClipRecorder } from "./voice/clipRecorder";
import type { DictationRecorder } from "./voice/recorder";
import { CHANNEL_UNAVAILABLE, StreamingRecorder } from "./voice/streamingRecorder";

type VoiceState = "idle" | "recording" | "recognizing";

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
  transcribe: (clip: Blob) => Promise<string>;
  bridge?: AsrBridge;
  assistant: Assistant;
}

export const NOTHING_HEARD = "没听到内容，再按住说一次？或直接打字。";

const MIC_LABELS: Record<VoiceState, [string, string]> = {
  idle: ["🎤 按住说", "按住说话（松手自动转成文字草稿）"],
  recording: ["● 松手结束", "松手结束并转写"],
  recognizing: ["…识别中", "识别中…"],
};

const RETRY_LABELS: Partial<Record<SessionError["kind"], string>> = { conflict: "重发这句", not_found: "重新开始" };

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

/** An error's message without a leading code such as "runtime: ". */
const withoutCode = (message: string) => message.replace(/^[A-Za-z_]+:\s*/, "");

// the kinds that say the service could not be reached or would not answer; the others say it themselves
const SERVICE_KINDS: readonly IviErrorKind[] = ["offline", "denied", "not_found", "rate_limited", "runtime"];

function failureContext(scope: SessionError["scope"]): FailureContext {
  return {
    asked: "需求访谈",
    identity: "optional",
    runtime: ROAD === "fetch" ? "mock" : "deskhost",
    // past the start a missing answer means the session is gone, not the route
    ...(scope === "start" ? {} : { notFound: "这场访谈在服务端已经找不到了（服务可能重启过）：点「重新开始」开一场新的访谈。" }),
  };
}

/** What a recorder failure tells the user: an interview error's own sentence, without its kind. */
const failureText = (err: unknown) => (err instanceof IviError ? err.detail : errorText(err));

const isChannelMissing = (err: unknown) => failureText(err).startsWith(CHANNEL_UNAVAILABLE);

interface Press {
  released: boolean;
  left: boolean;
}

export function InterviewInputBar(props: InterviewInputBarProps) {
  const { text, setText, onSend, status, hasSession, error, notice, onDismissNotice, onRetry, transcribe, bridge, assistant } = props;
  const [voice, setVoice] = useState<VoiceState>("idle");
  const [voiceError, setVoiceError] = useState<string | null>(null);
  const [partial, setPartial] = useState<string | null>(null);
  const recorder = useRef<DictationRecorder | undefined>(undefined);
  const press = useRef<Press | undefined>(undefined);
  const area = useRef<HTMLTextAreaElement>(null);
  const mounted = useRef(true);
  const textRef = useRef(text);
  textRef.current = text;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      recorder.current?.dispose();
    };
  }, []);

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

  const makeStreaming = (): DictationRecorder | undefined => {
    if (!bridge || !isStreamingAsrEnabled()) return undefined;
    try {
      const r = new StreamingRecorder(bridge);
      r.onPartial = (t) => {
        if (t && mounted.current) setPartial(t);
      };
      return r;
    } catch {
      return undefined;
    }
  };

  const finishPress = async (r: DictationRecorder) => {
    if (!r.recording) return;
    setVoice("recognizing");
    try {
      const heard = await r.stopAndTranscribe();
      if (!mounted.current) return;
      if (heard) setText(withDictation(textRef.current, heard));
      else setVoiceError(NOTHING_HEARD);
    } catch (err) {
      if (mounted.current) setVoiceError(failureText(err));
    } finally {
      if (mounted.current) {
        setPartial(null);
        setVoice("idle");
      }
    }
  };

  const onPointerDown = async () => {
    if (voice !== "idle" || !hasSession || press.current) return;
    const mine: Press = { released: false, left: false };
    press.current = mine;
    setVoiceError(null);
    setPartial(null);
    recorder.current ??= makeStreaming() ?? new ClipRecorder(transcribe);
    let r = recorder.current;
    setVoice("recording");
    try {
      await r.start();
    } catch (first) {
      if (r instanceof StreamingRecorder) {
        const clip = new ClipRecorder(transcribe);
        try {
          await clip.start();
          recorder.current = r = clip;
        } catch (second) {
          // a stream channel that is not there says nothing the user can act on; the microphone's refusal does
          return failStart(isChannelMissing(first) ? second : first);
        }
      } else {
        return failStart(first);
      }
    }
    if (!mounted.current) return r.dispose();
    // the press may have ended while the microphone was opening
    if (mine.left) {
      r.cancel();
      press.current = undefined;
      setVoice("idle");
    } else if (mine.released) {
      press.current = undefined;
      await finishPress(r);
    }
  };

  const failStart = (err: unknown) => {
    press.current = undefined;
    if (!mounted.current) return;
    setVoiceError(failureText(err));
    setVoice("idle");
  };

  const onPointerUp = () => {
    const mine = press.current;
    if (!mine) return;
    const r = recorder.current;
    if (!r?.recording) {
      mine.released = true;
      return;
    }
    press.current = undefined;
    void finishPress(r);
  };

  const onPointerLeave = () => {
    const mine = press.current;
    if (!mine) return;
    const r = recorder.current;
    if (!r?.recording) {
      mine.left = true;
      return;
    }
    press.current = undefined;
    r.cancel();
    setPartial(null);
    setVoice("idle");
  };

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey) && canSend) {
      e.preventDefault();
      onSend();
    }
  };

  const [micLabel, micTip] = MIC_LABELS[voice];
  return (
    <div className="iv-inputbar" data-testid="iv-inputbar">
      {error ? (
        <div className="iv-alert iv-alert-err" role="alert">
          <span>
            {SERVICE_KINDS.includes(error.kind) ? (
              <FailureExplained text={`${codeOfKind(error.kind)}: ${withoutCode(error.message)}`} context={failureContext(error.scope)}>
                {errorKindText(error.kind, withoutCode(error.message))}——可以重试，也可以直接重新打字。
              </FailureExplained>
            ) : (
              <>{errorKindText(error.kind, withoutCode(error.message))}——可以重试，也可以直接重新打字。</>
            )}
          </span>
          <button type="button" className="iv-btn" onClick={onRetry}>
            {RETRY_LABELS[error.kind] ?? "重试"}
          </button>
        </div>
      ) : notice ? (
        <div className="iv-alert iv-alert-note" role="status">
          <span>{notice}</span>
          <button type="button" className="iv-btn" onClick={onDismissNotice}>
            知道了
          </button>
        </div>
      ) : null}
      {voice === "recording" && partial ? (
        <div className="iv-voice-note" data-testid="iv-voice-partial">
          正在听：{partial}
        </div>
      ) : null}
      {voiceError ? (
        <div className="iv-voice-note iv-voice-error" data-testid="iv-voice-error">
          <span>{voiceError}</span>
          <button type="button" className="iv-btn" onClick={() => setVoiceError(null)}>
            知道了
          </button>
        </div>
      ) : null}
      <div className="iv-inputrow">
        <button
          type="button"
          className={`iv-mic ${voice}`}
          data-testid="iv-mic"
          disabled={!hasSession}
          title={micTip}
          onPointerDown={() => void onPointerDown()}
          onPointerUp={onPointerUp}
          onPointerLeave={onPointerLeave}
        >
          {micLabel}
        </button>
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
      {!canSend && reason ? (
        <div className="iv-send-reason" data-testid="iv-send-reason">
          {reason}
        </div>
      ) : null}
    </div>
  );
}
