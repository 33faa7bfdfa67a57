// The desktop tab's two views of the desktop event feed: the capabilities the
// executor reported, and every event on a timeline. Both are a replay sample.
import { DESKTOP_EVENT_KINDS, describeRunMode } from "../lib/desktop-events/kinds";
import type { FeedLoad } from "../lib/desktop-events/feed";

export function DesktopEventViews({ feed }: { feed: FeedLoad }) {
  const capabilities = feed.events.filter((e) => e.kind === "capability_discovered");
  return (
    <>
      <section className="orvd-panel">
        <h3>桌面能力状态（C 注册表 · 只读）</h3>
        {capabilities.length === 0 ? (
          <div className="orvd-note">暂无能力发现事件</div>
        ) : (
          <ul className="orvd-caps" data-testid="orvd-caps">
            {capabilities.map((e) => (
              <li key={e.event_id}>
                <b>{String(e.payload.software ?? "")}</b> — {e.payload.status === "supported" ? "受支持" : String(e.payload.status ?? "")}
              </li>
            ))}
          </ul>
        )}
      </section>
      <section className="orvd-panel">
        <h3>桌面事件时间线（C 事件 · 本地受控 fixture）</h3>
        {feed.error && (
          <div className="orvd-alert orvd-tone-red" role="alert" data-testid="orvd-events-error">
            事件源加载失败：{feed.error.slice(0, 120)}
          </div>
        )}
        {!feed.error && feed.events.length === 0 && <div className="orvd-note">暂无事件记录</div>}
        {feed.events.length > 0 && (
          <ul className="orvd-timeline" data-testid="orvd-timeline">
            {feed.events.map((e) => {
              const info = DESKTOP_EVENT_KINDS[e.kind];
              const mode = typeof e.payload.mode === "string" ? describeRunMode(e.payload.mode) : undefined;
              return (
                <li key={e.event_id} className={`orvd-tone-${info.tone} orvd-sev-${info.severity}`}>
                  <time>{e.ts}</time> <b>{info.titleZh}</b>
                  {mode && <span className={`orvd-badge orvd-modechip-${mode.tone}`}>{mode.label}</span>}
                  <span className="orvd-ev-plan">{e.plan_id}</span>
                </li>
              );
            })}
          </ul>
        )}
      </section>
    </>
  );
}
