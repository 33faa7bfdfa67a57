import { buildExecutionGoal } from "../goal";
import type { InterviewSessionView } from "../useInterviewSession";

export interface HandOffs {
  onGoLocalOrvik?: (goal: string) => void;
  onGoCao?: (projectId: string) => void;
}

/** The plan handed on: to the local agent, and to a team on the CAO board. */
export function ExecutionBars({ session, onGoLocalOrvik, onGoCao }: HandOffs & { session: InterviewSessionView }) {
  return (
    <>
      {(session.plan || session.finished) && onGoLocalOrvik ? (
        <div className="iv-phonebar iv-execbar" data-testid="iv-execbar">
          <button type="button" className="iv-btn iv-btn-warm" data-testid="iv-golocalorvik" onClick={() => onGoLocalOrvik(buildExecutionGoal(session.plan, session.cards))}>
            🧠 交给本地orvik执行
          </button>
          <span className="iv-note">把访谈整理出的方案直接交给Tessarin团队开工（本地万能功能执行）。</span>
        </div>
      ) : null}
      {session.plan && onGoCao ? (
        <div className="iv-phonebar iv-execbar" data-testid="iv-kickoffbar">
          <button
            type="button"
            className="iv-btn iv-btn-warm"
            data-testid="iv-kickoff"
            disabled={session.busyKickoff}
            onClick={() =>
              void session.kickoff().then((id) => {
                if (id) onGoCao(id);
              })
            }
          >
            {session.busyKickoff ? "正在组建团队…" : "🤖 开工：组建 AI 员工团队"}
          </button>
          <span className="iv-note">按方案自动组队（产品/后端/前端/测试/审查），在「CAO 任务」页签实时看进度。</span>
        </div>
      ) : null}
    </>
  );
}
