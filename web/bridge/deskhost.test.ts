import { afterEach, describe, expect, it } from "vitest";
import { convertFileSrc, DESKHOST_GLOBAL, invokeCommand, listenAppEvent, shellAppVersion, shellMachineDrawing, type AppEvent } from "./deskhost";

const g = globalThis as Record<string, unknown>;

afterEach(() => {
  delete g[DESKHOST_GLOBAL];
});

describe("shell interface wrapper", () => {
  it("fails every call with the missing object's name when there is no shell", async () => {
    const missing = `无 ${DESKHOST_GLOBAL}`;
    await expect(invokeCommand("app_get_config")).rejects.toThrow(missing);
    await expect(shellAppVersion()).rejects.toThrow(missing);
    expect(() => listenAppEvent("neural-frame", () => undefined)).toThrow(missing);
    expect(() => convertFileSrc("/a.vrm")).toThrow(missing);
  });

  it("hands listeners the payload, registers at once and unlistens", () => {
    const handlers = new Set<(e: AppEvent) => void>();
    g[DESKHOST_GLOBAL] = {
      invoke: async () => null,
      listen: (_name: string, h: (e: AppEvent) => void) => {
        handlers.add(h);
        return () => handlers.delete(h);
      },
    };
    const got: unknown[] = [];
    const stop = listenAppEvent<{ seq: string }>("iv-asr-frame", (payload, event) => got.push([payload.seq, event.event]));
    expect(handlers.size).toBe(1);
    for (const h of handlers) h({ event: "iv-asr-frame", payload: { seq: "1" } });
    stop();
    expect(handlers.size).toBe(0);
    expect(got).toEqual([["1", "iv-asr-frame"]]);
  });

  it("reads the injected object at each call and passes command failures through as text", async () => {
    g[DESKHOST_GLOBAL] = { invoke: () => Promise.reject("OFFLINE: HTTP 502"), convertFileSrc: (p: string) => `asset:${p}` };
    await expect(invokeCommand("run_detail", { runKey: "r" })).rejects.toBe("OFFLINE: HTTP 502");
    g[DESKHOST_GLOBAL] = { invoke: async (cmd: string) => cmd, convertFileSrc: (p: string) => `other:${p}` };
    await expect(invokeCommand("run_detail")).resolves.toBe("run_detail");
    expect(convertFileSrc("/x.vrm")).toBe("other:/x.vrm");
  });

  it.each<[string, unknown, string | undefined]>([
    ["no shell", undefined, undefined],
    ["a shell that does not say", {}, undefined],
    ["a shell saying software", { machineDrawing: "software" }, "software"],
    ["a shell saying gpu", { machineDrawing: "gpu" }, "gpu"],
    ["a shell saying something else", { machineDrawing: "fast" }, undefined],
  ])("how the machine draws, from %s", (_, said, drawing) => {
    if (said !== undefined) g[DESKHOST_GLOBAL] = { invoke: async () => null, ...(said as object) };
    expect(shellMachineDrawing()).toBe(drawing);
  });
});
