// Runs the 3D host of the selected mode on its canvas: built on entry, fed
// every new snapshot, sized to the stage, and disposed on leaving the mode or
// the tab. The canvas carries the host as `__scene3d` while it runs.
import { useEffect, useRef, type RefObject } from "react";
import type { WarSnapshot } from "./modes";
import { createWarRoomScene, type WarRoomSceneHost } from "./scene/host";

export type SceneCanvas = HTMLCanvasElement & { __scene3d?: WarRoomSceneHost };

export function useScene3d(
  canvasRef: RefObject<SceneCanvas | null>,
  mode: string | undefined,
  latest: RefObject<WarSnapshot | undefined>,
  snapshot: WarSnapshot | undefined,
  onWebgl: (available: boolean) => void,
): void {
  const host = useRef<WarRoomSceneHost | undefined>(undefined);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (mode === undefined || !canvas) return;
    const created = createWarRoomScene(mode, canvas);
    onWebgl(created !== undefined);
    if (!created) return;
    canvas.__scene3d = created;
    host.current = created;
    if (latest.current) created.setData(latest.current);
    const box = canvas.parentElement ?? canvas;
    const observer = new ResizeObserver(() => {
      if (box.clientWidth > 0 && box.clientHeight > 0) created.resize(box.clientWidth, box.clientHeight);
    });
    observer.observe(box);
    return () => {
      observer.disconnect();
      created.dispose();
      delete canvas.__scene3d;
      host.current = undefined;
    };
    // the canvas is keyed by the mode and the rest is stable, so the mode alone decides a rebuild
  }, [canvasRef, mode, latest, onWebgl]);

  useEffect(() => {
    if (snapshot) host.current?.setData(snapshot);
  }, [snapshot]);
}
