import type { CSSProperties } from "react";
import { cut } from "../modes";
import { sparkLit, twoDigits as two, type HudAgent } from "./model";
import { warKindLabel, warStateBadge } from "./texts";

/** Panel 01: each agent with its state badge, role, progress bar and sparks. */
export function AgentArray({ agents, k }: { agents: readonly HudAgent[]; k: number }) {
  return (
    <div className="whud-panel whud-left" data-hud-edge="left">
      <div className="whud-ptitle">
        <b>01</b> 子AGENT阵列 · ARRAY <span>{agents.length} ONLINE</span>
      </div>
      {agents.length === 0 ? <div className="whud-empty">等待节点接入…</div> : agents.map((agent, p) => <AgentRow key={agent.node.id} agent={agent} p={p} k={k} />)}
    </div>
  );
}

function AgentRow({ agent: { node, hue, progress }, p, k }: { agent: HudAgent; p: number; k: number }) {
  const badge = warStateBadge(node.state);
  return (
    <div className="whud-agent" style={{ "--ah": hue } as CSSProperties}>
      <div className="whud-agent-top">
        <span className="whud-dot" />
        <b data-whole>{cut(node.label, 12)}</b>
        <span className="whud-badge" style={{ color: badge.colour, borderColor: `${badge.colour}66` }}>
          {badge.text}
        </span>
        <span className="whud-idx">A{two(p + 1)}</span>
      </div>
      <div className="whud-agent-mid">
        <span>
          {warKindLabel(node.kind)} · {badge.text === "IDLE" ? "待命池空闲" : "任务推进中"}
        </span>
        <span>{progress}%</span>
      </div>
      <div className="whud-bar">
        <i style={{ width: `${progress}%` }} />
      </div>
      <div className="whud-sparks">
        {Array.from({ length: 22 }, (_, v) => (
          <i key={v} style={{ opacity: sparkLit(k, p, v) ? 1 : 0.15 }} />
        ))}
      </div>
    </div>
  );
}
