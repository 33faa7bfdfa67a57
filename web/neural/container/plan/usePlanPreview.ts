// The goal-planning flow: outside live data a goal gets the demo plan at
// once; live, the planner is asked and its answer or its failure replaces
// the last preview, a later request replacing one still waiting. A person
// confirms or dismisses the preview.

import { useCallback, useLayoutEffect, useReducer, useRef } from "react";
import { errorText } from "../../../bridge/errors";
import type { NeuralViewModel } from "../../../lib/neural-graph/schema";
import { synthesizePlanPreview } from "../../model/demoPlan";
import type { PlanPreview } from "../../model/planPreview";

export const LIVE_PLANNER_MISSING = "Live 规划器未接入：请经「命令与审批」真实预览/受信准备流程（本视图不再本地合成占位预览）";

export interface PlanState {
  planning: boolean;
  error: string;
  preview: PlanPreview | undefined;
}

type PlanStep =
  | { type: "demo"; preview: PlanPreview }
  | { type: "no-planner" }
  | { type: "asked" }
  | { type: "planned"; preview: PlanPreview }
  | { type: "failed"; error: string }
  | { type: "closed" };

const IDLE: PlanState = { planning: false, error: "", preview: undefined };

function planStep(state: PlanState, step: PlanStep): PlanState {
  switch (step.type) {
    case "demo":
      return { ...state, planning: false, preview: step.preview };
    case "no-planner":
      return { ...state, preview: undefined, error: LIVE_PLANNER_MISSING };
    case "asked":
      return { ...state, planning: true, error: "" };
    case "planned":
      return { ...state, planning: false, preview: step.preview };
    case "failed":
      return { ...state, planning: false, preview: undefined, error: step.error };
    case "closed":
      return { ...state, preview: undefined };
  }
}

type Planner = (goalText: string) => Promise<PlanPreview>;

/** Asks the planner; its answer counts while the request is still the one wanted. */
function ask(planner: Planner, goalText: string, dispatch: (step: PlanStep) => void, wanted: () => boolean) {
  dispatch({ type: "asked" });
  planner(goalText).then(
    (preview) => {
      if (wanted()) dispatch({ type: "planned", preview });
    },
    (err) => {
      if (wanted()) dispatch({ type: "failed", error: errorText(err) });
    },
  );
}

export function usePlanPreview(data: NeuralViewModel | undefined, fetcher: Planner | undefined) {
  const [plan, dispatch] = useReducer(planStep, IDLE);
  const latest = useRef(data);
  latest.current = data;
  // a later request replaces an earlier one still waiting on the planner
  const request = useRef(0);
  useLayoutEffect(() => () => void (request.current += 1), []);

  const requestPreview = useCallback(
    (goalText: string) => {
      const now = new Date().toISOString();
      const ticket = ++request.current;
      if (latest.current?.mode !== "live") dispatch({ type: "demo", preview: synthesizePlanPreview(goalText, now) });
      else if (!fetcher) dispatch({ type: "no-planner" });
      else ask(fetcher, goalText, dispatch, () => ticket === request.current);
    },
    [fetcher],
  );
  const close = useCallback(() => dispatch({ type: "closed" }), []);
  return { plan, requestPreview, close };
}
