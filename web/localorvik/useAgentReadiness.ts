// Where the agent on the tab's port stands, polled while the page is shown,
// and the start of the agent beside the console. An agent that answers but
// refuses this console's token belongs to someone else: it is never called
// ready.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import { startVisiblePoll } from "../lib/polling/visiblePoll";
import { TEXT } from "./agentTexts";
import { HEALTH_LIMIT_MS, type LocalAgentClient } from "./client";

export type AgentBridge = Pick<NativeBridge, "sidecar_start" | "localorvik_token">;

export const POLL_MS = 5_000;

/** Where the agent on the tab's port stands: not known yet, not answering, someone else's, this console's. */
export type AgentState = "undecided" | "absent" | "notOurs" | "ready";

interface Readiness {
  bridge: AgentBridge;
  client: LocalAgentClient;
  live: { readonly current: boolean };
  /** whether the agent that answers takes this console's token */
  ours(): Promise<"notOurs" | "ready">;
}

export function useAgentReadiness({ bridge, client, live, ours }: Readiness) {
  const [agent, setAgentState] = useState<AgentState>("undecided");
  const [statusText, setStatusText] = useState<string>(TEXT.connecting);
  const [starting, setStarting] = useState(false);
  const agentRef = useRef<AgentState>("undecided");
  const startingRef = useRef(false);

  const setAgent = useCallback((value: AgentState, text: string) => {
    agentRef.current = value;
    setAgentState(value);
    setStatusText(text);
  }, []);
  const answered = useCallback((value: "notOurs" | "ready") => setAgent(value, value === "notOurs" ? TEXT.notOurs : ""), [setAgent]);

  useEffect(() => {
    const round = async () => {
      const healthy = await client.healthy(HEALTH_LIMIT_MS);
      if (!live.current) return;
      if (!healthy) {
        setAgent("absent", TEXT.notReady);
        return;
      }
      const state = await ours();
      if (live.current) answered(state);
    };
    return startVisiblePoll(() => void round(), POLL_MS);
  }, [client, live, ours, answered, setAgent]);

  const start = useCallback(async (): Promise<boolean> => {
    if (startingRef.current) return false;
    startingRef.current = true;
    setStarting(true);
    setAgent("absent", TEXT.starting);
    try {
      const status = await bridge.sidecar_start();
      if (!live.current) return false;
      if (status?.running !== true) {
        setAgent("absent", TEXT.startNotReady);
        return false;
      }
      // an agent that was already there is taken as it is: it may be someone else's
      const state = await ours();
      if (!live.current) return false;
      answered(state);
      return state === "ready";
    } catch (err) {
      if (!live.current) return false;
      setAgent("absent", startFailure(errorText(err)));
      return false;
    } finally {
      startingRef.current = false;
      if (live.current) setStarting(false);
    }
  }, [bridge, live, ours, answered, setAgent]);

  return { state: agent, agentRef, statusText, starting, answered, start };
}

/** What the status bar says of a start that failed. */
function startFailure(text: string): string {
  // the console's own sentence: what could not be started, why, and where its log is
  if (text.startsWith("NOT_FOUND: ")) return text.slice("NOT_FOUND: ".length);
  if (text.includes("OFFLINE")) return TEXT.startOffline;
  return `启动出错：${Array.from(text).slice(0, 120).join("")}`;
}
