import type { Resumable } from "./session/sessionState";

export interface ResumeOfferProps {
  /** the interview offered back; none while the service is still asked for it */
  resumable: Resumable | null;
  onResume: () => void;
  onStartNew: () => void;
}

/** In place of 开始访谈 after a new start: the interview left open before it, offered back in one line. */
export function ResumeOffer({ resumable, onResume, onStartNew }: ResumeOfferProps) {
  if (!resumable) {
    return (
      <div className="iv-start" role="status">
        <p>正在查看上次的访谈…</p>
      </div>
    );
  }
  return (
    <div className="iv-start" data-testid="iv-resume-offer">
      <p>{resumable.answered === null ? "上次的访谈还没结束：" : `上次的访谈还在（你答了 ${resumable.answered} 句）：`}</p>
      <button type="button" className="iv-btn iv-btn-warm" data-testid="iv-resume" onClick={onResume}>
        继续上次的访谈
      </button>
      <button type="button" className="iv-btn" data-testid="iv-resume-new" onClick={onStartNew}>
        开始新访谈
      </button>
    </div>
  );
}
