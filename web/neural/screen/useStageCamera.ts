// The camera requests the screen makes of the stage: a preset view, a reset,
// auto-rotation on and off, and flying to a node; a view or a flight stops
// the rotation.

import { useCallback, useState, type RefObject } from "react";
import type { NeuralStageHandle } from "../stage/NeuralStage";
import type { PickKind, ViewKey } from "../stage/renderer";

export function useStageCamera(stage: RefObject<NeuralStageHandle | null>, onSelect: (kind: PickKind, id: string) => void) {
  const [autoRotate, setAutoRotate] = useState(false);
  const focusNode = useCallback(
    (id: string) => {
      onSelect("node", id);
      stage.current?.setAutoRotate(false);
      setAutoRotate(false);
      stage.current?.focusOn(id);
    },
    [onSelect, stage],
  );
  const view = (key: ViewKey) => {
    stage.current?.setView(key);
    stage.current?.setAutoRotate(false);
    setAutoRotate(false);
  };
  const reset = () => stage.current?.resetView();
  const toggleAutoRotate = () => {
    stage.current?.setAutoRotate(!autoRotate);
    setAutoRotate(!autoRotate);
  };
  return { autoRotate, view, reset, toggleAutoRotate, focusNode };
}
