import { useEffect, useRef } from "react";
import { emotionLabel } from "./avatar/labels";
import type { Assistant } from "./avatar/personas";
import type { Message } from "./session/sessionState";

export interface InterviewTranscriptProps {
  messages: readonly Message[];
  speakingId: string | null;
  speakLine: number;
  assistant: Assistant;
  /** what an empty transcript says instead of how to begin */
  emptyNote?: string;
}

export function InterviewTranscript({ messages, speakingId, speakLine, assistant, emptyNote }: InterviewTranscriptProps) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = box.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [messages.length, speakLine]);
  return (
    <div className="iv-transcript" data-testid="iv-transcript" ref={box}>
      {messages.length === 0 ? <p className="iv-empty">{emptyNote ?? `还没有对话。点「开始访谈」，${assistant.name}会先跟你打个招呼。`}</p> : null}
      {messages.map((m) => {
        const spoken = m.id === speakingId;
        const lines = m.role === "assistant" && m.subtitle && m.subtitle.length > 0 ? m.subtitle : null;
        return (
          <div key={m.id} className={`iv-msg ${m.role === "user" ? "iv-msg-user" : "iv-msg-ai"}`}>
            <div className={`iv-bubble${spoken ? " speaking" : ""}`}>
              {m.role === "assistant" && m.emotion ? (
                <span className="iv-emotion" title={`${assistant.name}现在的语气`}>
                  {emotionLabel(m.emotion)}
                </span>
              ) : null}
              {lines
                ? lines.map((line, i) => (
                    <span key={i} className={`iv-line${spoken && i === speakLine ? " now" : ""}${spoken && i < speakLine ? " done" : ""}`}>
                      {line.text}
                    </span>
                  ))
                : m.text}
            </div>
          </div>
        );
      })}
    </div>
  );
}
