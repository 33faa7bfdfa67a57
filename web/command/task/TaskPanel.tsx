// The explicit submission: capability choice, trusted preparation, the
// confirmed submit of the frozen contract, and the run card.
import type { CommandRoad } from "../useCommandRoad";
import { CapabilityNotes, CapabilitySelect } from "./CapabilitySelect";
import { PreparationZone } from "./PreparationZone";
import { RecallBar, RunCardView } from "./RunCardView";
import { SubmitControls } from "./SubmitControls";

/** Why nothing can be submitted yet: a demo mode, no real preview, or a revision gone stale. */
function Notices({ road, dataMode }: { road: CommandRoad; dataMode: string }) {
  const { real, plan, stale } = road;
  const { card } = road.road;
  return (
    <>
      {!real && (
        <div className="orvd-notice" data-testid="orvd-submit-disabled">
          当前为{dataMode === "mock" ? "Mock 演示" : "回放"}模式：提交禁用——演示/回放绝不暗中调用真实执行。切换「本地受控/远程生产」并预览后提交。
        </div>
      )}
      {real && plan === null && card === null && <div className="orvd-note">先在上方生成真实计划预览，再显式提交（预览本身不执行任何动作）。</div>}
      {stale && card === null && (
        <div className="orvd-alert" role="alert" data-testid="orvd-stale-draft">
          关键字段已修改：旧预览与幂等键已作废——重新生成预览后再提交（防止旧批准被复用于新内容）。
        </div>
      )}
    </>
  );
}

export function TaskPanel({ road, dataMode }: { road: CommandRoad; dataMode: string }) {
  const { real, plan, stale } = road;
  const { frozen, card } = road.road;
  const open = real && plan !== null && card === null;
  const choose = road.options.length > 0 && (!frozen?.capability || stale);
  return (
    <section className="orvd-panel orvd-task-panel">
      <h3>任务执行（显式提交·冻结上下文）</h3>
      <p className="orvd-note">执行身份：当前租户自动匹配 A 可信 profile（主体/授权自动携带——普通用户无需读数据库/填 grant_id）；高级联调区仅额外覆盖。</p>
      <Notices road={road} dataMode={dataMode} />
      {open && (
        <>
          <CapabilityNotes road={road} />
          {choose && <CapabilitySelect road={road} />}
          {frozen?.capability && <PreparationZone road={road} />}
          <SubmitControls road={road} />
        </>
      )}
      {road.submitError && (
        <div className="orvd-alert" role="alert" data-testid="orvd-submit-error">
          {road.submitError.slice(0, 220)}
        </div>
      )}
      {card && <RunCardView card={card} road={road} />}
      {real && <RecallBar road={road} />}
    </section>
  );
}
