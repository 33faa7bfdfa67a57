// Runs the selected 2D painter on its canvas: a fresh store and the same
// seed on every entry, the canvas sized to the stage in CSS pixels, one
// painted frame per animation frame while the snapshot has nodes.
import { useEffect, type RefObject } from "react";
import { startFrameLoop } from "../lib/render/frameLoop";
import { warStateColor, type WarSnapshot } from "./modes";
import type { PainterStore } from "./paint/frame";
import { paintWarRoom2D } from "./paint/paint";
import { seedWarRandom } from "./random";

const PAINTER_STEP = 0.016;

export function usePainter2d(canvasRef: RefObject<HTMLCanvasElement | null>, mode: string | undefined, latest: RefObject<WarSnapshot | undefined>): void {
  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = mode === undefined ? null : canvas?.getContext("2d");
    if (mode === undefined || !canvas || !ctx) return;
    const store: PainterStore = {};
    seedWarRandom();
    let time = 0;
    const fit = () => {
      const box = canvas.parentElement ?? canvas;
      canvas.width = box.clientWidth;
      canvas.height = box.clientHeight;
    };
    fit();
    window.addEventListener("resize", fit);
    const loop = startFrameLoop(() => {
      time += PAINTER_STEP;
      const snapshot = latest.current;
      if (!snapshot || snapshot.nodes.length === 0) return;
      paintWarRoom2D(mode, { ctx, W: canvas.width, H: canvas.height, time, snapshot, color: (n) => warStateColor(n.state), store });
    });
    return () => {
      loop.stop();
      window.removeEventListener("resize", fit);
    };
  }, [mode]);
}
