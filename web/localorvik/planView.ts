// What one plan run shows, and how each frame of its stream changes it.
import { EVENT_METHOD_LABELS, type NodeStatus } from "./labels";
import type { PlanFrame } from "./planStream";

export interface TreeNode {
  node_id: string;
  level: string;
  parent?: string;
  title: string;
}

export interface AgentEvent {
  method: string;
  namespace: string;
  data: unknown;
  at: number;
}

export interface PlanView {
  nodes: TreeNode[];
  statuses: Readonly<Record<string, NodeStatus>>;
  events: AgentEvent[];
  thought: string;
  nowDoing: string;
  agentTotal: number;
  agentsDone: number;
  finished: ReadonlySet<string>;
  approvals: string[];
  /** Whether the agent plans with a language model; undecided until a tree says. */
  llm: boolean | undefined;
  running: boolean;
}

/** Earlier events kept beside a new one. */
export const EARLIER_EVENTS = 200;
export const ORVIK_NODE = "__orvik__";

export const IDLE_VIEW: PlanView = {
  nodes: [],
  statuses: {},
  events: [],
  thought: "",
  nowDoing: "",
  agentTotal: 0,
  agentsDone: 0,
  finished: new Set(),
  approvals: [],
  llm: undefined,
  running: false,
};

/** A new run: the run's own parts emptied; approvals, planner flag and message stay. */
export function startRun(view: PlanView): PlanView {
  return {
    ...view,
    nodes: [],
    statuses: {},
    events: [],
    thought: "",
    finished: new Set(),
    agentTotal: 0,
    agentsDone: 0,
    nowDoing: "Tessarin正在理解需求…",
    running: true,
  };
}

/** A run that ended early (stopped, or its stream broke): nothing is thinking or working any more. */
export function stopRun(view: PlanView, nowDoing = view.nowDoing): PlanView {
  const statuses = Object.fromEntries(Object.entries(view.statuses).map(([id, s]) => [id, isBusy(s) ? "idle" : s]));
  return { ...view, statuses, nowDoing, running: false };
}

/** The statuses the canvas draws glowing. */
export const isBusy = (status: NodeStatus | undefined) => status === "thinking" || status === "working";

const text = (v: unknown) => (typeof v === "string" ? v : "");

function treeNodes(value: unknown): TreeNode[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((n): n is Record<string, unknown> => typeof n === "object" && n !== null)
    .map((n) => ({
      node_id: text(n.node_id),
      level: text(n.level),
      parent: typeof n.parent === "string" ? n.parent : undefined,
      title: text(n.title),
    }));
}

const agentsDone = (nodes: TreeNode[], finished: ReadonlySet<string>) => nodes.filter((n) => n.level === "agent" && finished.has(n.node_id)).length;

function distinctApprovals(value: unknown[]): string[] {
  const ids: string[] = [];
  for (const entry of value) {
    const id = typeof entry === "object" && entry !== null ? (entry as Record<string, unknown>).approval_id : undefined;
    if (typeof id === "string" && id !== "" && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

export function applyFrame(view: PlanView, frame: PlanFrame, now: number): PlanView {
  switch (frame.type) {
    case "tree": {
      const nodes = treeNodes(frame.nodes);
      const next: PlanView = {
        ...view,
        nodes,
        agentTotal: nodes.filter((n) => n.level === "agent").length,
        agentsDone: agentsDone(nodes, view.finished),
      };
      if (typeof frame.thought_chain === "string" && frame.thought_chain !== "") next.thought = frame.thought_chain;
      if (typeof frame.llm_enabled === "boolean") next.llm = frame.llm_enabled;
      if (Array.isArray(frame.awaiting_approval)) next.approvals = distinctApprovals(frame.awaiting_approval);
      return next;
    }
    case "orvik_start": {
      const status = text(frame.status);
      return { ...view, nowDoing: `🧠 ${status !== "" ? status : "orvik启动中…"}`, statuses: { ...view.statuses, [ORVIK_NODE]: "thinking" } };
    }
    case "event": {
      const method = text(frame.method);
      const namespace = text(frame.namespace);
      const event: AgentEvent = { method, namespace, data: frame.data, at: now };
      const next: PlanView = { ...view, events: [...view.events.slice(-EARLIER_EVENTS), event] };
      const known = Object.hasOwn(EVENT_METHOD_LABELS, method) ? EVENT_METHOD_LABELS[method] : undefined;
      if (known) next.statuses = { ...view.statuses, [namespace]: known.sets };
      if (method === "tool.started") {
        const verb = (frame.data as Record<string, unknown> | null | undefined)?.verb;
        next.nowDoing = typeof verb === "string" && verb !== "" ? `🔧 ${verb}` : "🔧 执行中…";
      }
      if (known?.finishes) {
        next.finished = new Set(view.finished).add(namespace);
        next.agentsDone = agentsDone(view.nodes, next.finished);
      }
      return next;
    }
    case "done":
      return { ...view, statuses: { ...view.statuses, [ORVIK_NODE]: "success" }, nowDoing: "✅ 任务全部完成", running: false };
    default:
      return view;
  }
}

/** The class of an event's timeline line. */
export function eventKind(method: string): "success" | "failed" | "approval" | "info" {
  if (method.includes("finished")) return "success";
  if (method.includes("error")) return "failed";
  if (method.includes("approval")) return "approval";
  return "info";
}
