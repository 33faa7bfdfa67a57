// The local-agent tab: hand a goal to the agent beside the console and watch
// its organisation, progress, thought, evolution log and execution events.
import "./localorvik.css";
import { useState } from "react";
import { AgentInputBar } from "./AgentInputBar";
import { AgentStatusBar } from "./AgentStatusBar";
import type { LocalAgentClient } from "./client";
import { EvolutionLog } from "./EvolutionLog";
import { LocalAgentCapsPanel } from "./LocalAgentCapsPanel";
import { OrgTreePanel } from "./OrgTreePanel";
import { EventTimeline, ThinkingSection } from "./RunSections";
import type { AgentBridge } from "./useAgentReadiness";
import { useLocalAgent } from "./useLocalAgent";

export interface LocalAgentPanelProps {
  bridge: AgentBridge;
  seedGoal?: string;
  client?: LocalAgentClient;
}

export function LocalAgentPanel({ bridge, seedGoal = "", client }: LocalAgentPanelProps) {
  const agent = useLocalAgent({ bridge, seedGoal, client });
  const { view } = agent;
  const [filter, setFilter] = useState("");
  return (
    <div className="local-orvik" data-testid="orvd-page-localorvik">
      <AgentInputBar agent={agent} />
      <AgentStatusBar agent={agent} />
      <div className="lorv-main">
        <OrgTreePanel view={view} />
        <div className="lorv-right-panel">
          <ThinkingSection view={view} />
          <EvolutionLog evolution={agent.evolution} agent={agent.state} filter={filter} onFilter={setFilter} />
          <EventTimeline view={view} />
        </div>
      </div>
      <LocalAgentCapsPanel bridge={bridge} agent={agent.state} client={client} />
    </div>
  );
}
