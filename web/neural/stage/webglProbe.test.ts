// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { hasWebGL } from "./webglProbe";

afterEach(() => vi.restoreAllMocks());

function probeWith(contexts: Record<string, unknown>) {
  const asked: string[] = [];
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(((kind: string) => {
    asked.push(kind);
    const c = contexts[kind];
    if (c instanceof Error) throw c;
    return c ?? null;
  }) as never);
  return { result: hasWebGL(), asked };
}

it.each([
  { name: "WebGL 2", contexts: { webgl2: "gl" }, result: true, asked: ["webgl2"] },
  { name: "WebGL 1 only", contexts: { webgl: "gl" }, result: true, asked: ["webgl2", "webgl"] },
  { name: "none", contexts: {}, result: false, asked: ["webgl2", "webgl"] },
  { name: "a throwing canvas", contexts: { webgl2: new Error("blocked") }, result: false, asked: ["webgl2"] },
])("probe with $name: $result, and the probe's context is given back", ({ contexts, result, asked }) => {
  const loseContext = vi.fn();
  const gl = { getExtension: (name: string) => (name === "WEBGL_lose_context" ? { loseContext } : null) };
  const withGl = Object.fromEntries(Object.entries(contexts).map(([k, v]) => [k, v === "gl" ? gl : v]));
  const probe = probeWith(withGl);
  expect(probe.result).toBe(result);
  expect(probe.asked).toEqual(asked);
  expect(loseContext).toHaveBeenCalledTimes(result ? 1 : 0);
});
