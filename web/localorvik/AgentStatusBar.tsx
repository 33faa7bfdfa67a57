// The status bar: where the agent stands (with the start button when it is
// absent), which planner it runs, the last message, and the approvals a run
// waits for.
import type { LocalAgent } from "./useLocalAgent";

function Readiness({ agent }: { agent: LocalAgent }) {
  const { view } = agent;
  return (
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
  );
}

export function AgentStatusBar({ agent }: { agent: LocalAgent }) {
  const { view } = agent;
  return (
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
      {agent.state === "ready" && <Readiness agent={agent} />}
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
  );
}
