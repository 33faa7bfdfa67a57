// The goal the interview hands over: shown in the goal field, then (the agent
// started first when it is not ready) run. Only a new seed starts again.
import { useEffect, useRef } from "react";
import type { AgentState } from "./useAgentReadiness";

export const SEED_DELAY_MS = 500;

interface Seeding {
  seedGoal: string;
  live: { readonly current: boolean };
  agentRef: { readonly current: AgentState };
  /** the goal and its note shown */
  onSeed(goal: string): void;
  start(): Promise<boolean>;
  run(goal: string, forced: boolean): Promise<void>;
}

export function useSeedGoal({ seedGoal, live, agentRef, onSeed, start, run }: Seeding) {
  const lastSeed = useRef("");
  // the seed's timer reads the latest steps; only a new seed restarts it
  const steps = useRef({ onSeed, start, run });
  steps.current = { onSeed, start, run };
  useEffect(() => {
    if (seedGoal === "" || seedGoal === lastSeed.current) return undefined;
    lastSeed.current = seedGoal;
    steps.current.onSeed(seedGoal);
    let fired = false;
    const timer = setTimeout(async () => {
      fired = true;
      if (agentRef.current !== "ready") await steps.current.start();
      if (live.current) await steps.current.run(seedGoal, true);
    }, SEED_DELAY_MS);
    return () => {
      clearTimeout(timer);
      // a seed whose run never began is not handled yet
      if (!fired) lastSeed.current = "";
    };
  }, [seedGoal, live, agentRef]);
}
