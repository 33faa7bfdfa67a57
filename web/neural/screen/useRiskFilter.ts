// The risk filter: with a view model, the stage highlights its high-risk
// nodes while the filter is on.

import { useMemo, useState } from "react";
import type { NeuralViewModel } from "../../lib/neural-graph/schema";

export interface RiskFilter {
  on: boolean;
  toggle(): void;
}

/** The filter, none without a view model to filter by, and the nodes it highlights (null: no highlight). */
export function useRiskFilter(data: NeuralViewModel | undefined) {
  const [on, setOn] = useState(false);
  const highlightIds = useMemo(() => (on && data ? data.nodes.filter((n) => n.risk === "high").map((n) => n.id) : null), [on, data]);
  const filter: RiskFilter | undefined = data ? { on, toggle: () => setOn(!on) } : undefined;
  return { filter, highlightIds };
}
