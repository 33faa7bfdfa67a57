// The local-agent tab: hand a goal to the agent beside the console and watch
// its organisation, progress, thought, evolution log and execution events.
import "./localorvik.css";
import { useState } from "react";
import type { LocalAgentClient } from "./client";
import { LocalAgentCapsPanel } from "./LocalAgentCapsPanel";
import { EvolutionLog } from "./EvolutionLog";
import { methodLabel, NODE_STATUS_COLORS } from "./labels";
import { OrgCanvas } from "./OrgCanvas";
import { eventKind } from "./planView";
import { clock } from "./time";
import { useLocalAgent, type AgentBridge } from "./useLocalAgent";

export interface LocalAgentPanelProps {
  bridge: AgentBridge;
  seedGoal?: string;
  client?: LocalAgentClient;
}

const SHOWN_EVENTS = 50;

export function LocalAgentPanel({ bridge, seedGoal = "", client }: LocalAgentPanelProps) {
  const agent = useLocalAgent({ bridge, seedGoal, client });
  const { view } = agent;
  const [filter, setFilter] = useState("");
  const running = view.running;
  return (
    <div className="local-orvik" data-testid="orvd-page-localorvik">
      <div className="lorv-inputbar">
        <input
          data-testid="lorv-goal"
          placeholder="用一句话告诉我你想做什么，例如：用 WPS 写一份月度总结、用 Excel 做一张销售表…"
          value={agent.goal}
          disabled={running}
          onChange={(e) => agent.setGoal(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") void agent.run(agent.goal);
          }}
        />
        <button
          type="button"
          className="lorv-submit"
          data-testid="lorv-submit"
          disabled={running || agent.goal.trim() === "" || agent.state === "notOurs"}
          onClick={() => void agent.run(agent.goal)}
        >
          {running ? "运行中…" : "让Tessarin开工"}
        </button>
        {running && (
          <button type="button" className="lorv-kill" data-testid="lorv-kill" onClick={() => void agent.kill()}>
            ■ 中止
          </button>
        )}
      </div>

      <div className="lorv-statusbar" data-testid="lorv-statusbar">
        {agent.state === "undecided" && <span className="lorv-note">⏳ {agent.statusText}</span>}
        {agent.state === "absent" && (
          <button type="button" className="lorv-startbtn" data-testid="lorv-start-sidecar" disabled={agent.starting} onClick={() => void agent.start()}>
            {agent.starting ? "⏳ 正在启动本地orvik（最多 30 秒）…" : "🚀 启动本地orvik"}
          </button>
        )}
        {/* someone else's agent holds the port: a start would only find it again */}
        {(agent.state === "absent" || agent.state === "notOurs") && (
          <span className="lorv-note" data-testid="lorv-not-ready" style={{ color: "var(--orvd-red)" }}>
            ❌ {agent.statusText}
          </span>
        )}
        {agent.state === "ready" && (
          <>
            <span className="lorv-note" data-testid="lorv-ready" style={{ color: "var(--orvd-green)" }}>
              ✅ 本地orvik服务已就绪
            </span>
            {view.llm === true && (
              <span className="lorv-note" style={{ color: "#59e8ff" }}>
                🧠 DeepSeek orvik在线（真实规划）
              </span>
            )}
            {view.llm === false && (
              <span className="lorv-note" style={{ color: "#8b98a9" }}>
                📋 本地模板编排（未配 DeepSeek key）
              </span>
            )}
          </>
        )}
        {agent.message && (
          <span className="lorv-note lorv-message" data-testid="lorv-message">
            {agent.message}
          </span>
        )}
        {view.approvals.length > 0 && (
          <button type="button" className="lorv-approve" data-testid="lorv-approve" onClick={() => void agent.approveAll()}>
            ⚠ {view.approvals.length} 个任务待审批 [批准全部并继续]
          </button>
        )}
      </div>

      <div className="lorv-main">
        <div className="lorv-tree-panel">
          <h4>🏛️ 组织架构（人类 → Tessarin → 部门 → 小组 → bot）</h4>
          <div className="lorv-tree-stage">
            <OrgCanvas nodes={view.nodes} statuses={view.statuses} />
            {view.nodes.length === 0 && (
              <div className="lorv-empty" data-testid="lorv-empty">
                Tessarin待命中
                <br />
                输入需求后，Tessarin会自动组建团队干活
              </div>
            )}
          </div>
          <div className="lorv-legend">
            {NODE_STATUS_COLORS.map((s) => (
              <span key={s.status}>
                <span className="dot" style={{ background: s.color }} />
                {s.legend}
              </span>
            ))}
          </div>
        </div>

        <div className="lorv-right-panel">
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
          <EvolutionLog evolution={agent.evolution} agent={agent.state} filter={filter} onFilter={setFilter} />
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
        </div>
      </div>

      <LocalAgentCapsPanel bridge={bridge} agent={agent.state} client={client} />
    </div>
  );
}
