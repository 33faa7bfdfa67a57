// What each frame of a run does to the view, and where the canvas puts nodes.
import { describe, expect, it } from "vitest";
import { placeNodes } from "./orgLayout";
import { applyFrame, IDLE_VIEW, startRun, stopRun, type PlanView } from "./planView";

const TREE = {
  type: "tree",
  nodes: [
    { node_id: "d1", level: "department", parent: "__orvik__", title: "文档部" },
    { node_id: "d1/g", level: "group", parent: "d1", title: "写作组" },
    { node_id: "d1/g/s1", level: "agent", parent: "d1/g", title: "起草" },
    { node_id: "d1/g/s2", level: "agent", parent: "d1/g", title: "校对" },
  ],
  thought_chain: "先起草再校对",
  llm_enabled: false,
  awaiting_approval: [{ approval_id: "a1" }, { approval_id: "a1" }, { approval_id: "" }, { approval_id: "a2" }],
};
const event = (method: string, namespace: string, data: unknown = {}) => ({ type: "event", method, namespace, data });
const play = (frames: Record<string, unknown>[], from: PlanView = startRun(IDLE_VIEW)) => frames.reduce((v, f) => applyFrame(v, f, 1000), from);

describe("frames of a run", () => {
  it("a tree sets nodes, totals, thought, planner flag and distinct approvals", () => {
    const v = play([TREE]);
    expect(v.agentTotal).toBe(2);
    expect(v.thought).toBe("先起草再校对");
    expect(v.llm).toBe(false);
    expect(v.approvals).toEqual(["a1", "a2"]);
  });

  it("a later tree without awaiting_approval keeps the approvals", () => {
    const { awaiting_approval: _, ...bare } = TREE;
    expect(play([TREE, bare]).approvals).toEqual(["a1", "a2"]);
  });

  it.each([
    { method: "tool.started", status: "working", done: 0, nowDoing: "🔧 起草" },
    { method: "tool.finished", status: "success", done: 1, nowDoing: "Tessarin正在理解需求…" },
    { method: "node.status", status: "success", done: 1, nowDoing: "Tessarin正在理解需求…" },
    { method: "tool.error", status: "failed", done: 1, nowDoing: "Tessarin正在理解需求…" },
    { method: "input.approval_request", status: "blocked", done: 0, nowDoing: "Tessarin正在理解需求…" },
    { method: "log.line", status: undefined, done: 0, nowDoing: "Tessarin正在理解需求…" },
  ])("$method", ({ method, status, done, nowDoing }) => {
    const v = play([TREE, event(method, "d1/g/s1", { verb: "起草" })]);
    expect(v.statuses["d1/g/s1"]).toBe(status);
    expect(v.agentsDone).toBe(done);
    expect(v.nowDoing).toBe(nowDoing);
    expect(v.events.map((e) => e.method)).toEqual([method]);
  });

  it("a finish seen before the tree counts once the tree names the agent", () => {
    expect(play([event("tool.finished", "d1/g/s2"), TREE]).agentsDone).toBe(1);
  });

  it("keeps 200 earlier events beside the newest", () => {
    const many = Array.from({ length: 250 }, (_, i) => event("log", `n${i}`));
    const v = play(many);
    expect(v.events).toHaveLength(201);
    expect(v.events[200].namespace).toBe("n249");
  });

  it("orvik_start and done move Tessarin; done ends the run", () => {
    const started = play([{ type: "orvik_start", status: "" }]);
    expect(started.nowDoing).toBe("🧠 orvik启动中…");
    expect(started.statuses.__orvik__).toBe("thinking");
    const done = applyFrame(started, { type: "done" }, 0);
    expect([done.running, done.statuses.__orvik__, done.nowDoing]).toEqual([false, "success", "✅ 任务全部完成"]);
  });

  it("a new run empties the run's parts and keeps the approvals", () => {
    const v = startRun(play([TREE, event("tool.finished", "d1/g/s1")]));
    expect([v.nodes, v.events, v.agentTotal, v.agentsDone, v.thought]).toEqual([[], [], 0, 0, ""]);
    expect(v.approvals).toEqual(["a1", "a2"]);
  });
});

describe("canvas positions", () => {
  it("fans groups and agents under their parents, leaves orphans out", () => {
    const nodes = [...TREE.nodes, { node_id: "lost", level: "agent", parent: "nowhere", title: "x" }];
    const at = Object.fromEntries(placeNodes(nodes, 1100, 550).map((p) => [p.id, [p.x, p.y]]));
    expect(at.human).toEqual([550, 50]);
    expect(at.__orvik__).toEqual([550, 150]);
    expect(at.d1).toEqual([550, 250]);
    expect(at["d1/g"]).toEqual([550, 350]);
    expect(at["d1/g/s1"]).toEqual([525, 450]);
    expect(at["d1/g/s2"]).toEqual([575, 450]);
    expect(at.lost).toBeUndefined();
  });
});

describe("a run stopped early", () => {
  it("leaves nothing thinking or working; what finished, failed or waits keeps its state", () => {
    const v = play([TREE, { type: "orvik_start", status: "" }, event("tool.started", "d1/g/s1"), event("tool.finished", "d1/g/s2"), event("input.approval_request", "d1/g")]);
    const stopped = stopRun(v, "■ 已中止");
    expect(stopped.statuses).toEqual({ __orvik__: "idle", "d1/g/s1": "idle", "d1/g/s2": "success", "d1/g": "blocked" });
    expect([stopped.running, stopped.nowDoing]).toEqual([false, "■ 已中止"]);
    expect(stopRun(v).nowDoing).toBe(v.nowDoing);
  });
});
