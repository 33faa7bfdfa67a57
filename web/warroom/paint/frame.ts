// What a 2D painter is handed each frame, and the store in which painters keep
// their particles between frames (fresh on every entry into a 2D mode).
import type { WarNode, WarSnapshot } from "../modes";

export interface Dust {
  x: number;
  y: number;
  radius: number;
  phase: number;
  speed: number;
  layer: 1 | 2;
}

export interface Ion {
  column: number;
  offset: number;
  speed: number;
}

export interface Drop {
  y: number;
  speed: number;
  length: number;
}

export type XY = { x: number; y: number };

export interface Pulse {
  from: XY;
  to: XY;
  t: number;
  speed: number;
  colour: string;
}

export interface Splash {
  x: number;
  y: number;
  t: number;
  colour: string;
}

export interface PainterStore {
  dust?: Dust[];
  ions?: Ion[];
  /** node id → row of the ion painter */
  slots?: Map<string, number>;
  rains?: Drop[];
  pulses?: Pulse[];
  splashes?: Splash[];
}

export interface FrameInput {
  ctx: CanvasRenderingContext2D;
  /** canvas size in CSS pixels */
  W: number;
  H: number;
  /** painter time: +0.016 per painted frame */
  time: number;
  snapshot: WarSnapshot;
  color: (node: WarNode) => string;
  store: PainterStore;
}

export type Painter = (frame: FrameInput) => void;
