// What the V2 container gives everything inside it: the current view model
// and the plan-preview request of the command dock.

import { createContext } from "react";
import type { NeuralViewModel } from "../../lib/neural-graph/schema";
import type { Motion, PickKind, Quality } from "../stage/renderer";
import type { StageFactories } from "../stage/stageHost";

/** A goal to plan, or a control request for one of the backend's targets. */
export type CommandIntent = { kind: "submit_goal"; text: string } | { kind: "pause" | "cancel"; targetId: string; expectedVersion: string };

/** What the tab hands through the container to the screen. */
export interface NeuralViewControls {
  selectedIds: readonly string[];
  motion: Motion;
  quality: Quality;
  onSelect(kind: PickKind, id: string): void;
  onEvidence(evidenceId: string): void;
  onCommandIntent(intent: CommandIntent): void;
  /** How the stage makes its renderers; only tests change it. */
  stageFactories?: StageFactories;
}

export interface NeuralViewContextValue {
  data: NeuralViewModel | undefined;
  requestPreview(goalText: string): void;
}

export const NeuralViewContext = createContext<NeuralViewContextValue>({ data: undefined, requestPreview: () => undefined });
