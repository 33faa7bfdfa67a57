// A goal planned at most once at a time: by the server's planner when there
// is one, else by the rule planner over the shown catalog; a reply after the
// studio closed is dropped.
import { useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import type { CapabilityCatalog } from "../lib/capabilities/capabilityTypes";
import { planFromRules } from "../lib/capabilities/rulePlanner";
import { useStillMounted } from "../lib/mounted/useStillMounted";
import type { ShownPlan } from "./planReply";

export interface GoalPlanner {
  catalog: CapabilityCatalog;
  /** Told of every goal before it is planned. */
  onPlanIntent: (goal: string) => void;
  /** The server's planner; without one the rule planner plans over the shown catalog. */
  planFetcher?: (goal: string) => Promise<ShownPlan>;
}

export function useGoalPlan({ catalog, onPlanIntent, planFetcher }: GoalPlanner) {
  const [goal, setGoal] = useState("");
  const [plan, setPlan] = useState<ShownPlan | null>(null);
  const [planning, setPlanning] = useState(false);
  const [planError, setPlanError] = useState("");
  const planningRef = useRef(false);
  const mounted = useStillMounted();

  const planGoal = async () => {
    const text = goal.trim();
    if (text === "" || planningRef.current) return;
    onPlanIntent(text);
    setPlanError("");
    if (!planFetcher) {
      setPlan({ ...planFromRules(text, catalog), tiersSent: true });
      return;
    }
    planningRef.current = true;
    setPlanning(true);
    try {
      const fetched = await planFetcher(text);
      if (mounted.current) setPlan(fetched);
    } catch (err) {
      if (mounted.current) {
        setPlan(null);
        setPlanError(errorText(err));
      }
    } finally {
      planningRef.current = false;
      if (mounted.current) setPlanning(false);
    }
  };

  return { goal, setGoal, plan, planning, planError, planGoal };
}
