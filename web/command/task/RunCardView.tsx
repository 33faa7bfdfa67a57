// The run card of the submitted (or recalled) run with its refresh, cancel
// and next-task buttons, and the bar that recalls a run by its key.
import type { RunCard } from "../revision";
import type { CommandRoad } from "../useCommandRoad";

export function RunCardView({ card, road }: { card: RunCard; road: CommandRoad }) {
  return (
    <div className="orvd-task-card" data-testid="orvd-task-card">
      <div className="orvd-task-run">run {card.runKey}</div>
      <div>目标：{card.goal.slice(0, 80)}</div>
      <div>状态：{card.status || "待刷新"}（神经星环图同 run 节点由 SSE 实时更新）</div>
      <div className="orvd-faint">
        上下文：租户 {card.tenant} · 修订 g{card.generation} · 幂等 {card.idemKey.slice(0, 14)}…（刷新/取消仅作用于本卡上下文）
      </div>
      <div className="orvd-actions">
        <button type="button" className="orvd-btn" data-testid="orvd-refresh-btn" disabled={road.submitBusy} onClick={() => void road.recallRun()}>
          刷新状态
        </button>
        <button type="button" className="orvd-btn orvd-btn-danger" data-testid="orvd-cancel-btn" disabled={road.submitBusy} onClick={() => void road.cancelRun()}>
          取消任务
        </button>
        <button type="button" className="orvd-btn" data-testid="orvd-new-task-btn" onClick={road.newTask}>
          新建下一任务
        </button>
      </div>
      <p className="orvd-note">取消需最新快照版本（陈旧 409 自动要求刷新）；取消在动作边界生效，在途副作用如实保留，不宣称回滚。</p>
    </div>
  );
}

export function RecallBar({ road }: { road: CommandRoad }) {
  return (
    <div className="orvd-recall">
      <input
        className="orvd-field"
        data-testid="orvd-recall-input"
        placeholder="按 run_key 找回任务（同租户，如 agentloop:goal-…）"
        value={road.recallInput}
        onChange={(e) => road.setRecallInput(e.target.value)}
      />
      <button
        type="button"
        className="orvd-btn"
        data-testid="orvd-recall-btn"
        disabled={road.recallInput.trim() === "" || road.submitBusy}
        onClick={() => void road.recallRun(road.recallInput)}
      >
        找回
      </button>
    </div>
  );
}
