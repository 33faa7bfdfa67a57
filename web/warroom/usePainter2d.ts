// Runs the selected 2D painter on its canvas: a fresh store and the same
// seed on every entry, the canvas sized to the stage in CSS pixels, one
// painted frame per animation frame while the snapshot has nodes, none
// while it has none (a new snapshot wakes it). The nodes
// go where the HUD leaves the stage free (its pieces marked data-hud-edge);
// what the last frame painted stays on the canvas as `__painted` for checks.
import { useEffect, useRef, type RefObject } from "react";
import { startFrameLoop, type FrameLoop } from "../lib/render/frameLoop";
import { warStateColor, type WarSnapshot } from "./modes";
import type { Painted, PainterStore, Rect } from "./paint/frame";
import { paintWarRoom2D } from "./paint/paint";
import { seedWarRandom } from "./random";

const PAINTER_STEP = 0.016;
/** Frames between two readings of where the HUD stands (it comes and changes with the data). */
const FIELD_EVERY = 30;
const FIELD_MARGIN = 8;

/**
 * The part of the canvas no HUD piece covers: below the pieces marked
 * "top", right of the "left" ones, left of the "right" ones, above the "bottom" ones.
 */
export function freeField(canvas: HTMLCanvasElement, stage: ParentNode): Rect {
  const box = canvas.getBoundingClientRect();
  let left = 0;
  let top = 0;
  let right = canvas.width;
  let bottom = canvas.height;
  for (const piece of stage.querySelectorAll<HTMLElement>("[data-hud-edge]")) {
    const r = piece.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    const edge = piece.dataset.hudEdge;
    if (edge === "top") top = Math.max(top, r.bottom - box.top + FIELD_MARGIN);
    else if (edge === "left") left = Math.max(left, r.right - box.left + FIELD_MARGIN);
    else if (edge === "right") right = Math.min(right, r.left - box.left - FIELD_MARGIN);
    else if (edge === "bottom") bottom = Math.min(bottom, r.top - box.top - FIELD_MARGIN);
  }
  return { x: left, y: top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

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
