// Stand-ins for what jsdom lacks: the WebGL renderer, a 2D context that
// records its calls, size observers, and render models built the real way.

import { vi } from "vitest";
import { normalizeSnapshot } from "../model/normalize";
import type { NeuralRenderModel } from "../model/renderModel";
import { edge, node, snapshot } from "../../lib/neural-graph/test-support/fixtures";
import type { GLRenderer } from "../scene/NeuralSceneRenderer";

export interface FakeGL extends GLRenderer {
  renders: number;
  disposed: number;
  contextLost: boolean;
  pixelRatio: number;
  size: [number, number];
}

export function fakeGL(): FakeGL {
  const canvas = document.createElement("canvas");
  // jsdom has no pointer capture; the orbit controls ask for it
  canvas.setPointerCapture = () => undefined;
  canvas.releasePointerCapture = () => undefined;
  const gl: FakeGL = {
    domElement: canvas,
    info: { render: { frame: 0, calls: 7, triangles: 42 } },
    renders: 0,
    disposed: 0,
    contextLost: false,
    pixelRatio: 1,
    size: [0, 0],
    setClearColor: () => undefined,
    setPixelRatio: (ratio) => void (gl.pixelRatio = ratio),
    setSize: (w, h) => void (gl.size = [w, h]),
    render: () => {
      gl.renders += 1;
      gl.info.render.frame += 1;
    },
    getContext: () => ({ isContextLost: () => gl.contextLost }),
    forceContextLoss: () => {
      gl.contextLost = true;
      canvas.dispatchEvent(new Event("webglcontextlost", { cancelable: true }));
    },
    dispose: () => void (gl.disposed += 1),
  };
  return gl;
}

/** Every call made on a 2D context, by method name, with its arguments. */
export type CanvasCalls = { name: string; args: unknown[]; fillStyle?: unknown; strokeStyle?: unknown; globalAlpha?: number }[];

/** Gives every canvas a recording 2D context (or none, with `available` false). */
export function install2d(available = true): CanvasCalls {
  const calls: CanvasCalls = [];
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement, kind: string) {
    if (kind !== "2d" || !available) return null;
    const state: Record<string, unknown> = { fillStyle: "", strokeStyle: "", globalAlpha: 1, lineWidth: 1 };
    return new Proxy(state, {
      get(target, prop: string) {
        if (prop in target) return target[prop];
        if (prop === "createRadialGradient") return () => ({ addColorStop: () => undefined });
        return (...args: unknown[]) => {
          calls.push({ name: prop, args, fillStyle: target.fillStyle, strokeStyle: target.strokeStyle, globalAlpha: target.globalAlpha as number });
        };
      },
      set(target, prop: string, value) {
        target[prop] = value;
        return true;
      },
    }) as unknown as CanvasRenderingContext2D;
  } as typeof HTMLCanvasElement.prototype.getContext);
  return calls;
}

/** A size observer that reports how many are still watching. */
export function installResizeObserver(): { live: () => number } {
  let live = 0;
  class FakeResizeObserver {
    private watching = false;
    constructor(private readonly cb: () => void) {}
    observe() {
      if (!this.watching) live += 1;
      this.watching = true;
      this.cb();
    }
    unobserve() {}
    disconnect() {
      if (this.watching) live -= 1;
      this.watching = false;
    }
  }
  vi.stubGlobal("ResizeObserver", FakeResizeObserver);
  return { live: () => live };
}

type Raw = Record<string, unknown>;

export function renderModel(parts: { nodes?: Raw[]; edges?: Raw[]; pulses?: Raw[]; freshness?: string } = {}): NeuralRenderModel {
  return normalizeSnapshot(
    snapshot({
      nodes: (parts.nodes ?? []) as never,
      edges: (parts.edges ?? []) as never,
      pulses: (parts.pulses ?? []) as never,
      freshness: parts.freshness ?? "live",
    }),
  );
}

/** A pulse on an edge; `at` orders pulses in time. */
export const pulse = (eventId: string, edgeId: string, extra: Raw = {}): Raw => ({
  eventId,
  edgeId,
  correlationId: "",
  occurredAt: "2026-01-01T00:00:00.000Z",
  kind: "execute",
  ...extra,
});

export { edge, node };

/** A host element with a size, since jsdom lays nothing out. */
export function sizedHost(width = 800, height = 600): HTMLDivElement {
  const host = document.createElement("div");
  Object.defineProperty(host, "clientWidth", { value: width });
  Object.defineProperty(host, "clientHeight", { value: height });
  document.body.appendChild(host);
  return host;
}
