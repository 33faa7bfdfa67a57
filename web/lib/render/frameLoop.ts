// An animation-frame loop that stands still while the document is hidden and
// picks up again when it shows, so hidden pages draw nothing.

export type FrameCallback = (nowMs: number) => void;

export interface FrameLoop {
  stop(): void;
}

/**
 * Calls `frame` on every animation frame while the document is visible.
 * `onResume` runs when the document shows again after a pause, so a caller
 * that measures frame steps can restart its clock instead of jumping.
 */
export function startFrameLoop(frame: FrameCallback, onResume?: () => void): FrameLoop {
  let handle: number | undefined;
  let stopped = false;
  const hidden = () => typeof document !== "undefined" && document.visibilityState === "hidden";

  const run = (now: number) => {
    handle = undefined;
    if (stopped) return;
    frame(now);
    if (!stopped && !hidden()) handle = requestAnimationFrame(run);
  };
  const request = () => {
    if (!stopped && handle === undefined && !hidden()) handle = requestAnimationFrame(run);
  };
  const onVisibility = () => {
    if (hidden()) {
      if (handle !== undefined) cancelAnimationFrame(handle);
      handle = undefined;
    } else if (handle === undefined && !stopped) {
      onResume?.();
      request();
    }
  };

  if (typeof document !== "undefined") document.addEventListener("visibilitychange", onVisibility);
  request();
  return {
    stop() {
      stopped = true;
      if (handle !== undefined) cancelAnimationFrame(handle);
      handle = undefined;
      if (typeof document !== "undefined") document.removeEventListener("visibilitychange", onVisibility);
    },
  };
}
