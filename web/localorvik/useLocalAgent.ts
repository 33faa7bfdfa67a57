// The tab's state and steps: the readiness poll, the agent start, a plan run
// streamed into the view, the stop, approve-all and the seed goal handed over
// by the interview. Everything that arrives after the tab is gone is dropped.
// An agent that answers but refuses this console's token (a 403 once the
// client has asked for the token) belongs to someone else: it is never
// called ready, and a run it refuses ends at once.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import { startVisiblePoll } from "../lib/polling/visiblePoll";
import { discard, HEALTH_LIMIT_MS, isOk, localAgentClient, okReply, type LocalAgentClient } from "./client";
import { readPlanStream } from "./planStream";
import { applyFrame, IDLE_VIEW, startRun, stopRun, type PlanView } from "./planView";

export type AgentBridge = Pick<NativeBridge, "sidecar_start" | "localorvik_token">;

export const POLL_MS = 5_000;
export const PLAN_LIMIT_MS = 120_000;
export const SEED_DELAY_MS = 500;

export const TEXT = {
  connecting: "正在连接本地orvik服务…",
  notReady: "本地orvik服务未就绪（sidecar 未启动）",
  starting: "正在启动本地orvik（最多 30 秒）…",
  startNotReady: "启动未就绪，请稍后重试",
  startOffline: "本地orvik组件未能启动——请重试一次；反复出现请通过页脚「问题反馈」联系我们",
  runNotReady: "本地orvik服务未就绪——点「启动本地orvik」或稍候重试",
  noBody: "本地orvik响应缺少内容流（可能是代理截断），请重试",
  killed: "■ 已中止",
  killFailed: "中止失败：本地orvik没有响应，任务可能仍在执行——请重试，或重启本地orvik",
  approveFailed: "审批发送失败：本地orvik没有响应——请稍候重试（任务仍在等审批，不会自己动）",
  seeded: "（本目标来自需求访谈）",
  notOurs: "端口 8860 上的本地orvik不是本控制台启动的（它不认本控制台的令牌）：先关掉它，再点「启动本地orvik」",
} as const;

/** Where the agent on the tab's port stands: not known yet, not answering, someone else's, this console's. */
export type AgentState = "undecided" | "absent" | "notOurs" | "ready";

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

export interface LocalAgentOptions {
  bridge: AgentBridge;
  seedGoal?: string;
  client?: LocalAgentClient;
}

export function useLocalAgent({ bridge, seedGoal = "", client = localAgentClient() }: LocalAgentOptions) {
  const [agent, setAgentState] = useState<AgentState>("undecided");
  const [statusText, setStatusText] = useState<string>(TEXT.connecting);
  const [starting, setStarting] = useState(false);
  const [goal, setGoal] = useState("");
  const [view, setViewState] = useState<PlanView>(IDLE_VIEW);
  const [message, setMessage] = useState("");
  const [evolution, setEvolution] = useState<Evolution | undefined>(undefined);
  const live = useRef(true);
  const agentRef = useRef<AgentState>("undecided");
  const startingRef = useRef(false);
  const runningRef = useRef(false);
  const lastSeed = useRef("");

  const setAgent = useCallback((value: AgentState, text: string) => {
    agentRef.current = value;
    setAgentState(value);
    setStatusText(text);
  }, []);
  const answered = useCallback((value: "notOurs" | "ready") => setAgent(value, value === "notOurs" ? TEXT.notOurs : ""), [setAgent]);
  const setView = useCallback((change: (v: PlanView) => PlanView) => {
    setViewState((v) => {
      const next = change(v);
      runningRef.current = next.running;
      return next;
    });
  }, []);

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
  }, [bridge, client]);

  useEffect(() => {
    live.current = true;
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
    const stop = startVisiblePoll(() => void round(), POLL_MS);
    return () => {
      live.current = false;
      stop();
    };
  }, [client, ours, answered, setAgent]);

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
  }, [bridge, ours, answered, setAgent]);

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
    [bridge, client, setView, answered],
  );

  const kill = useCallback(async () => {
    try {
      const reply = await client.fetch(bridge, "/api/kill", { method: "POST" });
      discard(reply);
      if (live.current) setView((v) => stopRun(v, TEXT.killed));
    } catch {
      if (live.current) setMessage(TEXT.killFailed);
    }
  }, [bridge, client, setView]);

  const approveAll = useCallback(async () => {
    try {
      const reply = await client.fetch(bridge, "/api/approval", { method: "POST", json: { approve_all: true } });
      discard(reply);
      if (live.current) setView((v) => ({ ...v, approvals: [] }));
    } catch {
      if (live.current) setMessage(TEXT.approveFailed);
    }
  }, [bridge, client, setView]);

  // the seed's timer reads the latest steps; only a new seed restarts it
  const steps = useRef({ start, run });
  steps.current = { start, run };
  useEffect(() => {
    if (seedGoal === "" || seedGoal === lastSeed.current) return undefined;
    lastSeed.current = seedGoal;
    setGoal(seedGoal);
    setMessage(TEXT.seeded);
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
  }, [seedGoal]);

  return { state: agent, statusText, starting, goal, setGoal, view, message, evolution, start, run, kill, approveAll };
}

/** What the status bar says of a start that failed. */
function startFailure(text: string): string {
  // the console's own sentence: what could not be started, why, and where its log is
  if (text.startsWith("NOT_FOUND: ")) return text.slice("NOT_FOUND: ".length);
  if (text.includes("OFFLINE")) return TEXT.startOffline;
  return `启动出错：${Array.from(text).slice(0, 120).join("")}`;
}
