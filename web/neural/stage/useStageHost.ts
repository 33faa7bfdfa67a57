// The stage host's life under a component: made and mounted once into its
// element (the renderer is chosen then), handed every later render's inputs,
// disposed with the component; its status drives what the stage shows.

import { useEffect, useRef, useState, type RefObject } from "react";
import type { NeuralPerfSample, PickHandler } from "./renderer";
import { StageHost, browserFactories, type StageFactories, type StageInputs, type StageMode, type StageStatus } from "./stageHost";

export interface StageCallbacks {
  onPick: PickHandler;
  onModeChange?: (mode: StageMode) => void;
  onPerf?: (sample: NeuralPerfSample) => void;
}

/** The host (null while unmounted) and its status; `latest` holds the current callbacks. */
export function useStageHost(element: RefObject<HTMLDivElement | null>, inputs: StageInputs, factories: StageFactories | undefined, latest: { readonly current: StageCallbacks }) {
  const stageRef = useRef<StageHost | null>(null);
  const [status, setStatus] = useState<StageStatus>({ mode: "webgl", notice: null, banner: "" });
  // the renderer is chosen once per mount; later props reach it through update
  const [mountWith] = useState(() => ({ inputs, factories: factories ?? browserFactories }));

  useEffect(() => {
    const stage = new StageHost(
      element.current!,
      mountWith.inputs,
      {
        onPick: (kind, id) => latest.current.onPick(kind, id),
        onPerf: (sample) => latest.current.onPerf?.(sample),
        onModeChange: (mode) => latest.current.onModeChange?.(mode),
        onStatus: setStatus,
      },
      mountWith.factories,
    );
    stageRef.current = stage;
    stage.mount();
    return () => {
      stage.dispose();
      stageRef.current = null;
    };
  }, [mountWith, element, latest]);

  useEffect(() => {
    stageRef.current?.update(inputs);
  });
  return { stageRef, status };
}
