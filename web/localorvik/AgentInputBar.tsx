// The goal bar: the goal in one sentence, the button that sets the agent to
// work, and the stop while a run is under way.
import type { LocalAgent } from "./useLocalAgent";

export function AgentInputBar({ agent }: { agent: LocalAgent }) {
  const running = agent.view.running;
  return (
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
  );
}
