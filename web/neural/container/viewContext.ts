// What the V2 container gives everything inside it: the current view model
// and the plan-preview request of the command dock.

import { createContext } from "react";
import type { NeuralViewModel } from "../../lib/neural/schema";

/** A goal to plan, or a control request for one of the backend's targets. */
export type CommandIntent =
  | { kind: "submit_goal"; text: string }
  | { kind: "pause" | "cancel"; targetId: string; expectedVersion: string };

export interface NeuralViewContextValue {
  data: NeuralViewModel | undefined;
  requestPreview(goalText: string): void;
}

export const NeuralViewContext = createContext<NeuralViewContextValue>({ data: undefined, requestPreview: () => undefined });
