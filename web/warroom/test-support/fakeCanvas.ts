// A 2D context that records what is drawn, for the painters' tests, and a
// canvas factory for the scene kit outside a browser.

export interface DrawCall {
  op: string;
  args: unknown[];
  /** the styles in force when the call was made */
  fill: unknown;
  stroke: unknown;
  composite: string;
  font: string;
  align: string;
}

export interface RecordingContext {
  ctx: CanvasRenderingContext2D;
  calls: DrawCall[];
  texts(): string[];
}

export function recordingContext(): RecordingContext {
  const calls: DrawCall[] = [];
  const state: Record<string, unknown> = { fillStyle: "#000", strokeStyle: "#000", globalCompositeOperation: "source-over", font: "10px sans-serif", textAlign: "start" };
  const gradient = () => ({ addColorStop() {} });
  const ctx = new Proxy(state, {
    get(target, key) {
      if (typeof key !== "string") return undefined;
      if (key === "createLinearGradient" || key === "createRadialGradient") return gradient;
      if (key in target) return target[key];
      return (...args: unknown[]) =>
        calls.push({
          op: key,
          args,
          fill: target.fillStyle,
          stroke: target.strokeStyle,
          composite: String(target.globalCompositeOperation),
          font: String(target.font),
          align: String(target.textAlign),
        });
    },
    set(target, key, value) {
      target[key as string] = value;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
  return { ctx, calls, texts: () => calls.filter((c) => c.op === "fillText").map((c) => String(c.args[0])) };
}

/** A canvas whose 2D context draws nothing, enough for textures that are never uploaded. */
export function stubCanvas(width: number, height: number): HTMLCanvasElement {
  const { ctx } = recordingContext();
  return { width, height, getContext: () => ctx } as unknown as HTMLCanvasElement;
}
