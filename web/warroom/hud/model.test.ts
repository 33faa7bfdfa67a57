import { describe, expect, it } from "vitest";
import { WAR_ROOM_MODES } from "../modes";
import { many, warNode } from "../test-support/nodes";
import { FrameRateMeter, agentArray, clockText, codeFileName, dataLabel, hudCounts, hudEvent, pipeline, pushEvent, sparkLit, stageState, tokenRate } from "./model";
import { WAR_MODE_TEXTS, warKindLabel, warStateBadge } from "./texts";

const STAGES = WAR_MODE_TEXTS.radar.stages;
const everyTick = Array.from({ length: 200 }, (_, k) => k);

describe("HUD figures", () => {
  it("all idle: agents at 0 %, stage loads 1 … 7 % queued, idle event notes", () => {
    const nodes = many(5, "agent", "idle");
    for (const k of everyTick) {
      expect(agentArray(nodes, k).map((a) => a.progress)).toEqual([0, 0, 0, 0, 0]);
      for (const stage of pipeline(nodes, STAGES, k)) {
        expect(stage.load).toBeGreaterThanOrEqual(1);
        expect(stage.load).toBeLessThanOrEqual(7);
        expect(stage.state).toBe("QUEUE");
      }
    }
    expect(hudEvent(nodes[0], "FETCH", new Date(2026, 0, 1, 9, 5, 7)).note).toBe("待命 · 池空闲");
  });

  it("ten running nodes keep every stage between 33 and 99 %", () => {
    const nodes = many(10, "agent", "running");
    const loads = everyTick.flatMap((k) => pipeline(nodes, STAGES, k).map((s) => s.load));
    expect(Math.min(...loads)).toBeGreaterThanOrEqual(33);
    expect(Math.max(...loads)).toBe(99);
  });

  it.each([
    [99, "RUN"],
    [47, "RUN"],
    [46, "STEP"],
    [13, "STEP"],
    [12, "QUEUE"],
    [1, "QUEUE"],
  ])("a load of %i %% is %s", (load, state) => expect(stageState(load)).toBe(state));

  it("the agent array takes agents, commanders and verifiers, else the first eight of any kind", () => {
    const mixed = [warNode("t", "task"), warNode("a", "agent", "running"), warNode("c", "commander"), warNode("v", "verifier"), warNode("k", "skill")];
    expect(agentArray(mixed, 0).map((a) => a.node.id)).toEqual(["a", "c", "v"]);
    const plain = many(12, "skill", "running");
    const array = agentArray(plain, 3);
    expect(array.map((a) => a.node.id)).toEqual(plain.slice(0, 8).map((n) => n.id));
    expect(array.map((a) => a.hue)).toEqual([190, 237, 284, 331, 18, 65, 112, 159]);
    for (const { progress } of array) {
      expect(progress).toBeGreaterThanOrEqual(15);
      expect(progress).toBeLessThanOrEqual(95);
    }
  });

  it("counts nodes by state exactly", () => {
    const nodes = ["idle", "succeeded", "running", "running", "queued", "waiting", "failed", "blocked", "cancelled"].map((s, i) => warNode(`x${i}`, "agent", s));
    expect(hudCounts(nodes)).toEqual({ active: 8, done: 1, run: 2, queue: 2, fail: 2, nodes: 9 });
  });

  it("writes events with a badge and a role, newest first, nine kept", () => {
    const at = new Date(2026, 0, 1, 9, 5, 7);
    expect(hudEvent(warNode("b", "builder", "failed", "一二三四五六七八九十十一"), "FORGE", at)).toEqual({
      ts: "09:05:07",
      who: "一二三四五六七八九十",
      verb: "FORGE",
      note: "FAIL · 节点回报",
    });
    expect(hudEvent(warNode("v", "verifier", "waiting"), "VERIFY", at).note).toBe("HOLD · 验收官回报");
    let events = [hudEvent(warNode("a"), "INGEST", at)];
    for (let i = 0; i < 12; i++) events = pushEvent(events, { ...events[0], verb: `V${i}` });
    expect(events).toHaveLength(9);
    expect(events[0].verb).toBe("V11");
  });

  it.each([
    ["running", "BUSY"],
    ["cancelled", "STOP"],
    ["unknown", "IDLE"],
    ["exploded", "IDLE"],
    ["constructor", "IDLE"],
  ])("state %s wears the badge %s", (state, text) => expect(warStateBadge(state).text).toBe(text));

  it("a kind outside the table is a 节点", () => {
    expect(warKindLabel("verifier")).toBe("验收官");
    expect(warKindLabel("gizmo")).toBe("节点");
    expect(warKindLabel("toString")).toBe("节点");
  });

  it("labels the data and tells the time", () => {
    expect(["mock", "replay", "controlled", "live"].map(dataLabel)).toEqual(["示例数据 · 本地模拟", "示例数据 · 本地模拟", "生产数据 · 受控接入", "生产数据 · 受控接入"]);
    expect(clockText(new Date(2026, 0, 1, 23, 0, 9))).toBe("23:00:09");
    expect(tokenRate(0)).toBe("1.7k");
  });

  it("names the code file of every mode from its first line", () => {
    expect(codeFileName(WAR_MODE_TEXTS.radar.code[0])).toBe("RADAR.PY");
    for (const { key } of WAR_ROOM_MODES) {
      const code = WAR_MODE_TEXTS[key].code;
      expect(code).toHaveLength(key === "waterfall" ? 7 : 8);
      expect(codeFileName(code[0])).toMatch(/^[A-Z]+\.PY$/);
      expect(WAR_MODE_TEXTS[key].stages).toHaveLength(6);
    }
  });

  it("lights sparks above 0.72 of the wave", () => {
    const lit = Array.from({ length: 22 }, (_, v) => sparkLit(0, 0, v)).filter(Boolean).length;
    expect(lit).toBeGreaterThan(0);
    expect(lit).toBeLessThan(22);
  });

  it("settles the frame rate once a second has passed", () => {
    const meter = new FrameRateMeter();
    expect(meter.rate).toBe(60);
    for (let t = 0; t <= 990; t += 33) meter.frame(t);
    expect(meter.rate).toBe(60);
    for (let t = 1023; t <= 2100; t += 50) meter.frame(t);
    expect(meter.rate).toBe(20);
    meter.restart();
    meter.frame(10000); // a pause is not counted as one long frame
    meter.frame(11000);
    expect(meter.rate).toBe(1);
  });
});
