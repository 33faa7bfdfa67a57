// Runs the selected 2D painter on its canvas: a fresh store and the same
// seed on every entry, the canvas sized to the stage in CSS pixels, one
// painted frame per animation frame while the snapshot has nodes, none
// while it has none (a new snapshot wakes it). The nodes
// go where the HUD leaves the stage free (its pieces marked data-hud-edge);
// what the last frame painted stays on the canvas as `__painted` for checks.
import { useEffect, useRef, type RefObject } from "react";
import { startFrameLoop, type FrameLoop } from "../lib/render/frameLoop";
import { warStateColor, type WarSnapshot } from "./modes";
import { freeField } from "./hudField";
import type { Painted, PainterStore, Rect } from "./paint/frame";
import { paintWarRoom2D } from "./paint/paint";
import { seedWarRandom } from "./random";

const PAINTER_STEP = 0.016;
/** Frames between two readings of where the HUD stands (it comes and changes with the data). */
const FIELD_EVERY = 30;

export function usePainter2d(
  canvasRef: RefObject<HTMLCanvasElement | null>,
  mode: string | undefined,
  latest: RefObject<WarSnapshot | undefined>,
  snapshot: WarSnapshot | undefined,
): void {
  const running = useRef<FrameLoop | undefined>(undefined);
  useEffect(() => {
    const canvas = canvasRef.current as (HTMLCanvasElement & { __painted?: Painted }) | null;
    const ctx = mode === undefined ? null : canvas?.getContext("2d");
    if (mode === undefined || !canvas || !ctx) return;
    const store: PainterStore = {};
    seedWarRandom();
    let time = 0;
    let frames = 0;
    let field: Rect = { x: 0, y: 0, width: canvas.width, height: canvas.height };
    const stage = canvas.parentElement ?? canvas;
    const fit = () => {
      canvas.width = stage.clientWidth;
      canvas.height = stage.clientHeight;
      field = freeField(canvas, stage);
      // a new size clears the canvas
      running.current?.request();
    };
    fit();
    window.addEventListener("resize", fit);
    const loop = startFrameLoop(() => {
      const snapshot = latest.current;
      const empty = !snapshot || snapshot.nodes.length === 0;
      loop.setDemand(empty ? "still" : "animating");
      if (empty) return;
      time += PAINTER_STEP;
      if (frames++ % FIELD_EVERY === 0) field = freeField(canvas, stage);
      canvas.__painted = paintWarRoom2D(mode, { ctx, W: canvas.width, H: canvas.height, field, time, snapshot, color: (n) => warStateColor(n.state), store });
    });
    running.current = loop;
    return () => {
      running.current = undefined;
      loop.stop();
      window.removeEventListener("resize", fit);
      delete canvas.__painted;
    };
  }, [canvasRef, mode, latest]);

  useEffect(() => {
    running.current?.request();
  }, [snapshot]);
}
