// The stage's latest performance sample: shown on the perf line, kept for
// the diagnostics, and read by the automatic quality.

import { useCallback, useRef, useState } from "react";
import { storePerfSample } from "../stage/debugSettings";
import type { NeuralPerfSample } from "../stage/renderer";

export function useStagePerf() {
  const [perf, setPerf] = useState<NeuralPerfSample | undefined>(undefined);
  const perfRef = useRef<NeuralPerfSample | undefined>(undefined);
  const onPerf = useCallback((sample: NeuralPerfSample) => {
    perfRef.current = sample;
    setPerf(sample);
    storePerfSample(sample);
  }, []);
  // a second the stage drew slowly on purpose says nothing of how fast it can draw
  const latestFps = useCallback(() => (perfRef.current?.paced ? undefined : perfRef.current?.fps), []);
  return { perf, onPerf, latestFps };
}
