// A goal run by the agent, its plan streamed into the view, one run at a
// time; its stop and the approval of everything it waits for. A run the
// agent refuses for this console's token ends at once.
import { useCallback, useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import { TEXT } from "./agentTexts";
import { discard, okReply, type LocalAgentClient } from "./client";
import { readPlanStream } from "./planStream";
import { applyFrame, IDLE_VIEW, startRun, stopRun, type PlanView } from "./planView";
import type { AgentBridge, AgentState } from "./useAgentReadiness";

export const PLAN_LIMIT_MS = 120_000;

interface PlanRunner {
  bridge: AgentBridge;
  client: LocalAgentClient;
  live: { readonly current: boolean };
  agentRef: { readonly current: AgentState };
  answered(state: "notOurs"): void;
  setMessage(text: string): void;
}

export function usePlanRun({ bridge, client, live, agentRef, answered, setMessage }: PlanRunner) {
  const [view, setViewState] = useState<PlanView>(IDLE_VIEW);
  const runningRef = useRef(false);
  const setView = useCallback((change: (v: PlanView) => PlanView) => {
    setViewState((v) => {
      const next = change(v);
      runningRef.current = next.running;
      return next;
    });
  }, []);

  const run = useCallback(
    async (text: string, forced = false) => {
      const trimmed = text.trim();
      if (trimmed === "" || runningRef.current) return;
      if (agentRef.current === "notOurs" && !forced) return;
      if (agentRef.current === "absent" && !forced) {
        setMessage(TEXT.runNotReady);
        return;
      }
      runningRef.current = true;
      setView(startRun);
      try {
        const reply = await client.fetch(bridge, "/api/plan", { method: "POST", json: { goal: trimmed, detail: "" } }, PLAN_LIMIT_MS);
        if (reply.status === 403) {
          discard(reply);
          if (!live.current) return;
          answered("notOurs");
          setView((v) => stopRun(v, ""));
          return;
        }
        const body = okReply(reply).body;
        if (!body) throw new Error(TEXT.noBody);
        await readPlanStream(body, (frame) => {
          if (live.current) setView((v) => applyFrame(v, frame, Date.now()));
        });
      } catch (err) {
        if (!live.current) return;
        setMessage(errorText(err));
        // nothing is being understood or done any more
        setView((v) => stopRun(v, ""));
      }
    },
    [bridge, client, live, agentRef, setView, answered, setMessage],
  );

  /** A request the run waits on that leaves the view as `done` says once sent, or the message `failed` when the agent does not answer. */
  const send = useCallback(
    async (path: string, json: unknown, done: (v: PlanView) => PlanView, failed: string) => {
      try {
        const reply = await client.fetch(bridge, path, { method: "POST", ...(json === undefined ? {} : { json }) });
        discard(reply);
        if (live.current) setView(done);
      } catch {
        if (live.current) setMessage(failed);
      }
    },
    [bridge, client, live, setView, setMessage],
  );
  const kill = useCallback(() => send("/api/kill", undefined, (v) => stopRun(v, TEXT.killed), TEXT.killFailed), [send]);
  const approveAll = useCallback(() => send("/api/approval", { approve_all: true }, (v) => ({ ...v, approvals: [] }), TEXT.approveFailed), [send]);

  return { view, run, kill, approveAll };
}
