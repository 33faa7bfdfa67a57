// The agent's self-evolution log: a chip per kind (a filter), the total and
// the most recent entries.
import { hourMinute } from "./time";
import type { AgentState } from "./useAgentReadiness";
import type { Evolution } from "./useEvolutionLog";

export interface EvolutionLogProps {
  evolution: Evolution | undefined;
  agent: AgentState;
  filter: string;
  onFilter: (kind: string) => void;
}

const SHOWN = 40;
export const STOPPED_TEXT = "本地orvik未运行，启动后显示进化日志。";
export const NOT_OURS_TEXT = "端口上的本地orvik不是本控制台启动的，看不到它的进化日志。";
const WAITING: Record<AgentState, string> = { undecided: "加载中…", ready: "加载中…", absent: STOPPED_TEXT, notOurs: NOT_OURS_TEXT };

export function EvolutionLog({ evolution, agent, filter, onFilter }: EvolutionLogProps) {
  const kinds = Array.isArray(evolution?.stats?.kinds) ? evolution.stats.kinds : [];
  const recent = Array.isArray(evolution?.recent) ? evolution.recent : [];
  const shown = recent.filter((e) => filter === "" || e.kind === filter).slice(0, SHOWN);
  return (
    <div className="lorv-section">
      <h4>🧬 自我进化日志</h4>
      <div className="lorv-evo-kinds">
        {kinds.map((k) => (
          <button
            key={k.key}
            type="button"
            className={filter === k.key ? "lorv-chip lorv-chip-btn on" : "lorv-chip lorv-chip-btn"}
            title={filter === k.key ? "点击查看全部类别" : `只看${k.name}`}
            onClick={() => onFilter(filter === k.key ? "" : k.key)}
          >
            {k.icon} {k.name} {k.count}
          </button>
        ))}
        {/* a stopped agent, or someone else's, sends no log: waiting for one would never end */}
        {!evolution && (
          <span className="lorv-note" data-testid="lorv-evo-waiting">
            {WAITING[agent]}
          </span>
        )}
        {evolution && <span className="lorv-chip lorv-chip-total">合计 {evolution.stats?.total ?? 0}</span>}
        {filter !== "" && (
          <button type="button" className="lorv-chip lorv-chip-btn" onClick={() => onFilter("")}>
            ✕
          </button>
        )}
      </div>
      <div className="lorv-evo-list" data-testid="lorv-evo-list">
        {shown.map((e, i) => {
          const failed = e.status === "failed";
          return (
            <div key={e.entry_id ?? i} className={failed ? "lorv-evo-item failed" : "lorv-evo-item"} title={e.detail || e.summary || ""}>
              <span className="lorv-evo-time">{hourMinute(e.ts)}</span>
              <span className="lorv-evo-icon">{e.icon || "•"}</span>
              <span className="lorv-evo-summary">{e.summary}</span>
              {e.source && <span className="lorv-evo-src">{e.source}</span>}
              {failed && <span className="lorv-evo-status">失败</span>}
            </div>
          );
        })}
        {evolution && shown.length === 0 && <div className="lorv-note">{filter !== "" ? "该类别暂无记录" : "还没有进化记录——Tessarin在思考、学习、改进后会自动记录到这里"}</div>}
      </div>
    </div>
  );
}
