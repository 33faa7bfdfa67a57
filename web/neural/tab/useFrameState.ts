// A store's state in React, read on the page's frame scheduler at its ambient
// rate at most: a burst of stream frames renders the panels a few times a
// second, however fast the frames come (the store itself takes every one).
// The first change after a quiet spell renders on the next refresh; while the
// page is hidden nothing renders until it is shown again.

import { useEffect, useState } from "react";
import { FrameLoop } from "../../lib/render/frameLoop";

interface FrameStore<T> {
  getState(): T;
  subscribe(listener: () => void): () => void;
}

export function useFrameState<T>(store: FrameStore<T>): T {
  const [state, setState] = useState(() => store.getState());
  useEffect(() => {
    let changed = false;
    const loop = new FrameLoop(
      () => {
        // nothing new since the last render: stop asking for frames
        if (!changed) return loop.setDemand("still");
        changed = false;
        setState(store.getState());
      },
      undefined,
      "still",
    );
    const unsubscribe = store.subscribe(() => {
      changed = true;
      loop.setDemand("ambient");
    });
    // what changed between the first render and the subscription
    setState(store.getState());
    loop.start();
    return () => {
      unsubscribe();
      loop.stop();
    };
  }, [store]);
  return state;
}
