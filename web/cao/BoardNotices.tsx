// What the board says in place of, or over, a project: a failed read with
// its way out, the first read under way, no project yet, the project the
// interview just started.
import type { RuntimeId } from "../bridge/runtime";
import { FailureExplained } from "../lib/failure/FailureExplained";

const WAY_OUT = "出路：本页每 5 秒自动重试，网络恢复后自动恢复显示；持续报错请检查网络，或到「桌面能力」页「服务连接」测试连接，也可通过页脚「问题反馈」联系我们。";
// true of the preview's mock bridge only; on the desktop an OFFLINE is a real fault
const PREVIEW_WAY_OUT = "OFFLINE 属浏览器预览（Mock 桥）预期，装好的桌面端不受影响。";
const FOCUS_TEXT = "✨ 访谈已开工，团队正在组建执行——下面实时更新；需要改方案/暂停/续跑随时回「需求访谈」。";

export function BoardError({ error, runtime }: { error: string; runtime: RuntimeId }) {
  return (
    <div className="cao-error" role="alert" data-testid="cao-error">
      <FailureExplained text={error} context={{ asked: "CAO 任务进度", identity: "optional", runtime }} />
      <div className="cao-wayout">
        {WAY_OUT}
        {runtime === "mock" && PREVIEW_WAY_OUT}
      </div>
    </div>
  );
}

export function BoardLoading() {
  return (
    <div className="cao-loading" data-testid="cao-loading">
      正在获取任务进度…
    </div>
  );
}

export function BoardEmpty() {
  return (
    <div className="cao-empty" data-testid="cao-empty">
      <div className="cao-empty-icon">🤖</div>
      <div className="cao-empty-title">暂无 CAO 任务</div>
      <div>在「需求访谈」聊清需求并开工后，AI 员工团队的执行进度会实时出现在这里</div>
    </div>
  );
}

export function FocusBanner() {
  return (
    <div className="cao-focus" data-testid="cao-focus-banner">
      {FOCUS_TEXT}
    </div>
  );
}
