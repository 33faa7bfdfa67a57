// What the stage asks of a renderer: the 3D scene and the 2D canvas both meet
// this contract, so picking, selection and focus work the same in either.

import type { NeuralRenderModel, RenderPulse } from "../model/renderModel";

export type PickKind = "node" | "edge";
export type PickHandler = (kind: PickKind, id: string) => void;

export type Motion = "full" | "reduced" | "off";
export type Quality = "auto" | "low" | "high";

export interface QualitySettings {
  motion: Motion;
  quality: Quality;
}

export interface RendererStats {
  nodes: number;
  edges: number;
  livePulses: number;
  seenEvents?: number;
}

export interface NeuralRenderer {
  setModel(model: NeuralRenderModel): void;
  ingestPulses(pulses: readonly RenderPulse[]): void;
  setSelected(ids: readonly string[]): void;
  setRegionHighlight(ids: readonly string[]): void;
  setQuality(settings: QualitySettings): void;
  focusOn(nodeId: string): void;
  resetView(): void;
  start(): void;
  pause(): void;
  resume(): void;
  dispose(): void;
  getStats(): RendererStats;
}

export type ViewKey = "front" | "back" | "left" | "right" | "top" | "three-quarter" | "reset";

export interface StressOptions {
  businessNodes?: number;
  businessEdges?: number;
}

/** Sent at most once a second by the 3D renderer. */
export interface NeuralPerfSample {
  fps: number;
  drawCalls: number;
  triangles: number;
  renderFrame: number;
  livePulses: number;
  seenEvents: number;
  consumed: number;
  droppedUnresolved: number;
  stressInjected: number;
  queueHighWater: number;
  /** Some of the second's frames were left out on purpose (nothing moving fast): its fps says nothing of speed. */
  paced: boolean;
  at: number;
}

export interface SceneStats extends RendererStats {
  seenEvents: number;
  stressRate: number;
  consumed: number;
  droppedUnresolved: number;
  stressInjected: number;
  queueHighWater: number;
  renderFrames: number;
}

/** The 3D renderer's additions to the contract; the stage calls them only on it. */
export interface SceneRendererApi extends NeuralRenderer {
  readonly canvas: HTMLCanvasElement;
  getStats(): SceneStats;
  setView(key: ViewKey | string): void;
  setAutoRotate(on: boolean): void;
  setShellVisible(on: boolean): void;
  setDecorVisible(on: boolean): void;
  clearRunPulses(runKey: string): void;
  stressStart(eventsPerSec: number, options?: StressOptions): void;
  stressStop(): void;
}

/** Nodes and edges the 3D renderer can hold; larger inputs are cut. */
export const NODE_CAPACITY = 4096;
export const EDGE_CAPACITY = 8192;

/** Seen sets start afresh past this many ids. */
export const SEEN_LIMIT = 20000;
