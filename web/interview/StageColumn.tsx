import type { ComponentType, RefObject } from "react";
import type { Assistant, AvatarPersona } from "./avatar/personas";
import { InterviewTranscript } from "./InterviewTranscript";
import type { StageProps } from "./InterviewPage";
import { ResumeOffer } from "./ResumeOffer";
import type { InterviewSessionView } from "./useInterviewSession";

/** What an empty transcript says while the interview is being taken back or offered back. */
function transcriptNote(s: { readingBack: boolean; resumable: unknown }): string | undefined {
  if (s.readingBack) return "正在从访谈服务取回这场访谈…";
  if (s.resumable) return "点「继续上次的访谈」，接着上次的对话聊。";
  return undefined;
}

/** Before an interview is open: the one left open offered back, or 开始访谈. */
function SessionOpening({ session, assistant }: { session: InterviewSessionView; assistant: Assistant }) {
  if (session.sessionId !== null) return null;
  if (session.resumable || session.readingBack) {
    return <ResumeOffer resumable={session.resumable} onResume={session.resume} onStartNew={() => void session.declineResume()} />;
  }
  return (
    <div className="iv-start">
      <button type="button" className="iv-btn iv-btn-warm iv-start-btn" data-testid="iv-start" onClick={() => void session.start()}>
        开始访谈
      </button>
      <p>数字人会问你几个问题，把想法变成一份能落地的需求方案。随时可以改{assistant.pronoun}记的卡片。</p>
    </div>
  );
}

interface StageColumnProps {
  session: InterviewSessionView;
  Stage: ComponentType<StageProps>;
  avatarId: string | null;
  avatars: AvatarPersona[];
  assistant: Assistant;
  drawerOpen: boolean;
  /** The toggle, which gets the keyboard back when Esc closes the drawer. */
  drawerToggle: RefObject<HTMLButtonElement>;
  onToggleDrawer: () => void;
}

/** The stage with the line being spoken, the way into an interview, the transcript and the card drawer's toggle. */
export function StageColumn({ session: s, Stage, avatarId, avatars, assistant, drawerOpen, drawerToggle, onToggleDrawer }: StageColumnProps) {
  const speaking = s.speech && s.speakLine >= 0 ? s.speech[s.speakLine] : undefined;
  const speakingMessage = s.messages.find((m) => m.id === s.speakingId);
  return (
    <section className="iv-left">
      <Stage status={s.status} speech={s.speech} caption={speaking?.text ?? ""} emotion={speakingMessage?.emotion ?? ""} avatarId={avatarId} avatars={avatars} />
      <SessionOpening session={s} assistant={assistant} />
      <InterviewTranscript messages={s.messages} speakingId={s.speakingId} speakLine={s.speakLine} assistant={assistant} emptyNote={transcriptNote(s)} />
      <button ref={drawerToggle} type="button" className="iv-drawer-toggle" data-layer="overlay" aria-expanded={drawerOpen} onClick={onToggleDrawer}>
        {drawerOpen ? "收起需求卡" : `需求卡${s.cards.length > 0 ? `（${s.cards.length}）` : ""}`}
      </button>
    </section>
  );
}
