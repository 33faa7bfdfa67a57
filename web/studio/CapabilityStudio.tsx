// The studio screen: the catalog with its filters on the left, the dependency
// graph and the chosen brick in the centre, the goal and its read-only
// assembly plan on the right.
import { useMemo, useState } from "react";
import { analyzeCatalog, catalogStats } from "../lib/capabilities/catalogGraph";
import { BrickCard } from "./BrickCard";
import { CatalogPanel } from "./CatalogPanel";
import { DependencyGraph } from "./DependencyGraph";
import { PlannerPanel } from "./PlannerPanel";
import { StudioHeader } from "./StudioHeader";
import type { GoalPlanner } from "./useGoalPlan";

export function CapabilityStudio({ catalog, onPlanIntent, planFetcher }: GoalPlanner) {
  const [selectedId, setSelectedId] = useState("");
  const graph = useMemo(() => analyzeCatalog(catalog), [catalog]);
  const stats = useMemo(() => catalogStats(catalog, graph), [catalog, graph]);
  const demo = catalog.sourceMode !== "live";
  const selected = catalog.bricks.find((b) => b.id === selectedId);
  return (
    <div className={`cap-studio cs-root mode-${catalog.sourceMode}`} data-testid="capability-studio">
      <StudioHeader catalog={catalog} stats={stats} demo={demo} />
      <div className="cs-body">
        <CatalogPanel catalog={catalog} selectedId={selectedId} onSelect={setSelectedId} />
        <section className="cs-center">
          <DependencyGraph graph={graph} selectedId={selectedId} onSelect={setSelectedId} />
          {selected && <BrickCard brick={selected} demo={demo} />}
        </section>
        <PlannerPanel catalog={catalog} onPlanIntent={onPlanIntent} planFetcher={planFetcher} demo={demo} />
      </div>
    </div>
  );
}
