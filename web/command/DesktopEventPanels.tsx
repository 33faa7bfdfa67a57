// The command tab's two views of the desktop event feed: the approval queue
// and the four-state verdicts, both of the fixed replay sample.
import { describeVerdict } from "../lib/desktop-events/kinds";
import { pendingApprovals, verdictsByPlan, type FeedLoad } from "../lib/desktop-events/feed";

export function DesktopEventPanels({ feed }: { feed: FeedLoad }) {
  const approvals = pendingApprovals(feed.events);
  const verdicts = [...verdictsByPlan(feed.events)];
  return (
    <div className="orvd-command-row">
      <section className="orvd-panel">
        <h3>审批队列（C 桌面事件 · 本地受控 fixture）</h3>
        {feed.error && (
          <div className="orvd-alert orvd-tone-red" role="alert" data-testid="orvd-events-error">
            事件源加载失败：{feed.error.slice(0, 120)}
          </div>
        )}
        {!feed.error && approvals.length === 0 && <div className="orvd-note">当前无待审批项</div>}
        {approvals.length > 0 && (
          <ul className="orvd-approvals" data-testid="orvd-approvals">
            {approvals.map((a) => (
              <li key={a.planId}>
                <b>计划 {a.planId}</b> — {a.reason} · 请求于 {a.requestedAt}
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="orvd-panel">
        <h3>历史回放四态（C 桌面事件 fixture——非当前任务实时结果）</h3>
        <p className="orvd-note">本列表来自固定 C 事件回放样本，用于语义演示；当前提交任务的实时状态与 GoalVerifier 裁决看上方任务卡与神经星环图，两者不混读。</p>
        {verdicts.length === 0 ? (
          <div className="orvd-note">暂无验证结论</div>
        ) : (
          <ul className="orvd-verdicts" data-testid="orvd-verdicts">
            {verdicts.map(([plan, v]) => {
              const { label, tone } = describeVerdict(v.verdict);
              return (
                <li key={plan} className={`orvd-tone-${tone}`}>
                  计划 {plan}：{label}
                  {v.done ? "（完成环点亮）" : "（未点亮完成）"}
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </div>
  );
}
