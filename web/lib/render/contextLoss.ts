// A WebGL context the browser takes away (a reset of the renderer, too many
// contexts in the process) comes back only to a page that asked for it: the
// loss's default is prevented here, so the browser restores the context when
// it can, and the view builds itself again on it.

export interface ContextLossHandlers {
  /** The context is gone: stop drawing and let go of what was built on it. */
  lost(): void;
  /** The canvas has a working context again. */
  restored(): void;
}

/** Watches `canvas` until the returned call; the view's own release of its context must come after that call. */
export function watchContextLoss(canvas: HTMLCanvasElement, handlers: ContextLossHandlers): () => void {
  const onLost = (event: Event) => {
    event.preventDefault();
    handlers.lost();
  };
  const onRestored = () => handlers.restored();
  canvas.addEventListener("webglcontextlost", onLost);
  canvas.addEventListener("webglcontextrestored", onRestored);
  return () => {
    canvas.removeEventListener("webglcontextlost", onLost);
    canvas.removeEventListener("webglcontextrestored", onRestored);
  };
}

/** Gives back the context a canvas holds (one restored to a view that no longer draws on it). */
export function releaseContext(canvas: HTMLCanvasElement): void {
  // asking for a kind the canvas does not hold answers null and makes nothing
  const gl = (canvas.getContext("webgl2") ?? canvas.getContext("webgl")) as WebGLRenderingContext | null;
  if (gl && !gl.isContextLost()) gl.getExtension("WEBGL_lose_context")?.loseContext();
}
