// A round now and then one per interval, held while the page is hidden: a
// hidden page polls nothing, and shown again it runs a round at once.

export interface PollDocument {
  readonly hidden: boolean;
  addEventListener(type: "visibilitychange", listener: () => void): void;
  removeEventListener(type: "visibilitychange", listener: () => void): void;
}

/** Starts the poll; the returned function stops it and releases its timer and listener. */
export function startVisiblePoll(round: () => void, intervalMs: number, doc: PollDocument = document): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const run = () => {
    if (timer !== undefined) return;
    round();
    timer = setInterval(round, intervalMs);
  };
  const hold = () => {
    clearInterval(timer);
    timer = undefined;
  };
  const changed = () => (doc.hidden ? hold() : run());
  doc.addEventListener("visibilitychange", changed);
  if (!doc.hidden) run();
  return () => {
    doc.removeEventListener("visibilitychange", changed);
    hold();
  };
}
