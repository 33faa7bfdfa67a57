// The tab's state and steps: the readiness poll and the agent start
// (useAgentReadiness), the evolution log that also tells whose agent answers
// (useEvolutionLog), a plan run streamed into the view with its stop and
// approve-all (usePlanRun), and the seed goal handed over by the interview
// (useSeedGoal). Everything that arrives after the tab is gone is dropped.
import { useState } from "react";
import { useStillMounted } from "../lib/mounted/useStillMounted";
import { TEXT } from "./agentTexts";
import { localAgentClient, type LocalAgentClient } from "./client";
import { useAgentReadiness, type AgentBridge } from "./useAgentReadiness";
import { useEvolutionLog } from "./useEvolutionLog";
import { usePlanRun } from "./usePlanRun";
import { useSeedGoal } from "./useSeedGoal";

export interface LocalAgentOptions {
  bridge: AgentBridge;
  seedGoal?: string;
  client?: LocalAgentClient;
}

export function useLocalAgent({ bridge, seedGoal = "", client = localAgentClient() }: LocalAgentOptions) {
  const [goal, setGoal] = useState("");
  const [message, setMessage] = useState("");
  const live = useStillMounted();
  const { evolution, ours } = useEvolutionLog(bridge, client, live);
  const { state, agentRef, statusText, starting, answered, start } = useAgentReadiness({ bridge, client, live, ours });
  const { view, run, kill, approveAll } = usePlanRun({ bridge, client, live, agentRef, answered, setMessage });
  const onSeed = (seed: string) => {
    setGoal(seed);
    setMessage(TEXT.seeded);
  };
  useSeedGoal({ seedGoal, live, agentRef, onSeed, start, run });

  return { state, statusText, starting, goal, setGoal, view, message, evolution, start, run, kill, approveAll };
}

export type LocalAgent = ReturnType<typeof useLocalAgent>;
