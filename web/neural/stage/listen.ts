// Adds a set of listeners at once and hands back the one call that removes
// them all, so a disposer cannot forget one.

type Listener = [type: string, handler: (event: never) => void, options?: AddEventListenerOptions];

export function listen(target: EventTarget, listeners: readonly Listener[]): () => void {
  for (const [type, handler, options] of listeners) target.addEventListener(type, handler as EventListener, options);
  return () => {
    for (const [type, handler, options] of listeners) target.removeEventListener(type, handler as EventListener, options);
  };
}
