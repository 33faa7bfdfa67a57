// Runs the 3D host of the selected mode on its canvas: built on entry, fed
// every new snapshot, placed over the part of the stage the HUD leaves free
// (the scene is drawn there and nowhere under a panel), and disposed on
// leaving the mode or the tab. A lost context takes the host down (the stage says WebGL is not
// available meanwhile); restored, the host is built again on the same canvas.
// The canvas carries the host as `__scene3d` while it runs.
import { useEffect, useRef, type RefObject } from "react";
import { watchContextLoss } from "../lib/render/contextLoss";
import { watchFreeField } from "./hudField";
import type { WarSnapshot } from "./modes";
import type { Rect } from "./paint/frame";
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
    const build = () => {
      const created = createWarRoomScene(mode, canvas);
      onWebgl(created !== undefined);
      if (!created) return;
      canvas.__scene3d = created;
      host.current = created;
      if (latest.current) created.setData(latest.current);
    };
    const drop = () => {
      host.current?.dispose();
      host.current = undefined;
      delete canvas.__scene3d;
    };
    build();
    // without a context at entry there is nothing to lose or to restore
    if (!host.current) return;
    const unwatch = watchContextLoss(canvas, {
      lost: () => {
        drop();
        onWebgl(false);
      },
      restored: () => {
        drop();
        build();
      },
    });
    const stage = canvas.parentElement;
    const unplace = stage ? watchFreeField(stage, (field) => place(canvas, field, host.current)) : undefined;
    return () => {
      // before the host gives its context back, which is no loss to recover from
      unwatch();
      unplace?.();
      drop();
    };
    // the canvas is keyed by the mode and the rest is stable, so the mode alone decides a rebuild
  }, [canvasRef, mode, latest, onWebgl]);

  useEffect(() => {
    if (snapshot) host.current?.setData(snapshot);
  }, [snapshot]);
}

/** The canvas over the free field, its drawing buffer the field's size. */
function place(canvas: HTMLCanvasElement, field: Rect, host: WarRoomSceneHost | undefined): void {
  Object.assign(canvas.style, { left: `${field.x}px`, top: `${field.y}px`, width: `${field.width}px`, height: `${field.height}px` });
  if (field.width > 0 && field.height > 0) host?.resize(field.width, field.height);
}
