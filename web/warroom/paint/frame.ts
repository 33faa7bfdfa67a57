// What a 2D painter is handed each frame, the store in which painters keep
// their particles between frames (fresh on every entry into a 2D mode), and
// where a frame put its nodes and labels.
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
  rains?: Drop[];
  pulses?: Pulse[];
  splashes?: Splash[];
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface FrameInput {
  ctx: CanvasRenderingContext2D;
  /** canvas size in CSS pixels */
  W: number;
  H: number;
  /** the part of the canvas the HUD leaves free: nodes and their labels go there, the backdrop fills the canvas */
  field: Rect;
  /** painter time: +0.016 per painted frame */
  time: number;
  snapshot: WarSnapshot;
  color: (node: WarNode) => string;
  store: PainterStore;
}

/** A node's disc as painted. */
export interface Dot {
  x: number;
  y: number;
  r: number;
}

/** A label as painted: its text and box. */
export interface PlacedLabel extends Rect {
  text: string;
}

/** Where one frame put its nodes and labels (CSS pixels of the canvas), for checks. */
export interface Painted {
  field: Rect;
  dots: Dot[];
  labels: PlacedLabel[];
}

export type Painter = (frame: FrameInput) => Painted;
