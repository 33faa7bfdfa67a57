// A store's state in React, read at most once per animation frame: a burst of
// stream frames between two paints renders once. While the page is hidden no
// frame comes, so nothing renders until it is shown again.

import { useEffect, useState } from "react";

interface FrameStore<T> {
  getState(): T;
  subscribe(listener: () => void): () => void;
}

export function useFrameState<T>(store: FrameStore<T>): T {
  const [state, setState] = useState(() => store.getState());
  useEffect(() => {
    let frame: number | undefined;
    const flush = () => {
      frame = undefined;
      setState(store.getState());
    };
    const unsubscribe = store.subscribe(() => {
      frame ??= requestAnimationFrame(flush);
    });
    // what changed between the first render and the subscription
    setState(store.getState());
    return () => {
      unsubscribe();
      if (frame !== undefined) cancelAnimationFrame(frame);
    };
  }, [store]);
  return state;
}
