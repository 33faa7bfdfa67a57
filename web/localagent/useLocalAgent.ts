// The tab's state and steps: the readiness poll, the agent start, a plan run
// streamed into the view, the stop, approve-all and the seed goal handed over
// by the interview. Everything that arrives after the tab is gone is dropped.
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
} as const;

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
  const [ready, setReadyState] = useState<boolean | undefined>(undefined);
  const [statusText, setStatusText] = useState<string>(TEXT.connecting);
  const [starting, setStarting] = useState(false);
  const [goal, setGoal] = useState("");
  const [view, setViewState] = useState<PlanView>(IDLE_VIEW);
  const [message, setMessage] = useState("");
  const [evolution, setEvolution] = useState<Evolution | undefined>(undefined);
  const live = useRef(true);
  const readyRef = useRef<boolean | undefined>(undefined);
  const startingRef = useRef(false);
  const runningRef = useRef(false);
  const lastSeed = useRef("");

  const setReady = useCallback((value: boolean) => {
    readyRef.current = value;
    setReadyState(value);
  }, []);
  const setView = useCallback((change: (v: PlanView) => PlanView) => {
    setViewState((v) => {
      const next = change(v);
      runningRef.current = next.running;
      return next;
    });
  }, []);

  useEffect(() => {
    live.current = true;
    const round = async () => {
      const healthy = await client.healthy(HEALTH_LIMIT_MS);
      if (!live.current) return;
      if (!healthy) {
        setReady(false);
        setStatusText(TEXT.notReady);
        return;
      }
      setReady(true);
      setStatusText("");
      try {
        const reply = await client.fetch(bridge, "/api/evolution", {}, HEALTH_LIMIT_MS);
        if (!isOk(reply)) return discard(reply);
        const data = (await reply.json()) as Evolution;
        if (live.current && typeof data === "object" && data !== null) setEvolution(data);
      } catch {
        // the log stays as last loaded
      }
    };
    const stop = startVisiblePoll(() => void round(), POLL_MS);
    return () => {
      live.current = false;
      stop();
    };
  }, [bridge, client, setReady]);

  const start = useCallback(async (): Promise<boolean> => {
    if (startingRef.current) return false;
    startingRef.current = true;
    setStarting(true);
    setReady(false);
    setStatusText(TEXT.starting);
    try {
      const status = await bridge.sidecar_start();
      if (!live.current) return false;
      if (status?.running === true) {
        setReady(true);
        setStatusText("");
        return true;
      }
      setReady(false);
      setStatusText(TEXT.startNotReady);
      return false;
    } catch (err) {
      if (!live.current) return false;
      const text = errorText(err);
      setReady(false);
      setStatusText(text.includes("OFFLINE") ? TEXT.startOffline : `启动出错：${Array.from(text).slice(0, 120).join("")}`);
      return false;
    } finally {
      startingRef.current = false;
      if (live.current) setStarting(false);
    }
  }, [bridge, setReady]);

  const run = useCallback(
    async (text: string, forced = false) => {
      const trimmed = text.trim();
      if (trimmed === "" || runningRef.current) return;
      if (readyRef.current === false && !forced) {
        setMessage(TEXT.runNotReady);
        return;
      }
      runningRef.current = true;
      setView(startRun);
      try {
        const reply = okReply(await client.fetch(bridge, "/api/plan", { method: "POST", json: { goal: trimmed, detail: "" } }, PLAN_LIMIT_MS));
        if (!reply.body) throw new Error(TEXT.noBody);
        await readPlanStream(reply.body, (frame) => {
          if (live.current) setView((v) => applyFrame(v, frame, Date.now()));
        });
      } catch (err) {
        if (!live.current) return;
        setMessage(errorText(err));
        setView((v) => stopRun(v));
      }
    },
    [bridge, client, setView],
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
      if (readyRef.current !== true) await steps.current.start();
      if (live.current) await steps.current.run(seedGoal, true);
    }, SEED_DELAY_MS);
    return () => {
      clearTimeout(timer);
      // a seed whose run never began is not handled yet
      if (!fired) lastSeed.current = "";
    };
  }, [seedGoal]);

  return { ready, statusText, starting, goal, setGoal, view, message, evolution, start, run, kill, approveAll };
}
