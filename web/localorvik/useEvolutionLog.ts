// The agent's self-evolution log, read with this console's token, which is
// also how the tab learns whether the agent that answers is this console's
// (a 403 says it is someone else's).
import { useCallback, useState } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import { discard, HEALTH_LIMIT_MS, isOk, type LocalAgentClient } from "./client";

export interface EvolutionKindStat {
  key: string;
  name: string;
  icon: string;
  count: number;
}

export interface EvolutionEntry {
  entry_id?: string;
  kind?: string;
  ts?: number;
  icon?: string;
  summary?: string;
  detail?: string;
  source?: string;
  status?: string;
}

export interface Evolution {
  stats?: { kinds?: EvolutionKindStat[]; total?: number };
  recent?: EvolutionEntry[];
}

export function useEvolutionLog(bridge: Pick<NativeBridge, "localorvik_token">, client: LocalAgentClient, live: { readonly current: boolean }) {
  const [evolution, setEvolution] = useState<Evolution | undefined>(undefined);

  /** Whether the agent that answers takes this console's token; its evolution log kept on the way. */
  const ours = useCallback(async (): Promise<"notOurs" | "ready"> => {
    try {
      const reply = await client.fetch(bridge, "/api/evolution", {}, HEALTH_LIMIT_MS);
      if (reply.status === 403) {
        discard(reply);
        return "notOurs";
      }
      if (!isOk(reply)) {
        discard(reply);
        return "ready";
      }
      const data = (await reply.json()) as Evolution;
      if (live.current && typeof data === "object" && data !== null) setEvolution(data);
    } catch {
      // the log stays as last loaded
    }
    return "ready";
  }, [bridge, client, live]);

  return { evolution, ours };
}
