// The run as it goes, beside the organisation: what the agent thinks and does
// now with its progress, and the latest execution events, newest first.
import { methodLabel } from "./labels";
import { eventKind, type PlanView } from "./planView";
import { clock } from "./time";

const SHOWN_EVENTS = 50;

export function ThinkingSection({ view }: { view: PlanView }) {
  return (
    <div className="lorv-section">
      <h4>💭 orvik正在想什么</h4>
      {view.agentTotal > 0 && (
        <div className="lorv-progress" data-testid="lorv-progress">
          进度：{view.agentsDone} / {view.agentTotal} 步
        </div>
      )}
      <div className="lorv-nowdoing" data-testid="lorv-nowdoing">
        {view.nowDoing}
      </div>
      {view.thought && <div className="lorv-thought">{view.thought}</div>}
    </div>
  );
}

export function EventTimeline({ view }: { view: PlanView }) {
  return (
    <div className="lorv-section lorv-timeline">
      <h4>📋 执行动态（实时）</h4>
      <div className="lorv-events" data-testid="lorv-events">
        {view.events.length === 0
          ? "还没有执行记录"
          : view.events
              .slice(-SHOWN_EVENTS)
              .reverse()
              .map((e, i) => (
                <div key={`${e.at}-${i}`} className={`lorv-event ${eventKind(e.method)}`}>
                  [{clock(e.at)}] {e.namespace.split("/").pop()} → {methodLabel(e.method)}
                </div>
              ))}
      </div>
    </div>
  );
}
