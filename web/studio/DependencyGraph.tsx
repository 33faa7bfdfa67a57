// The catalog's dependency graph: one box per brick on its layer's row, one
// arrow per dependency, the problems marked on both and listed underneath.
import { useMemo, useState } from "react";
import type { CatalogGraph } from "../lib/capabilities/catalogGraph";
import { GraphNode } from "./GraphNode";
import { edgeClass, edgeHasProblem, edgePath, GRAPH_HEIGHT, layoutGraph } from "./graphLayout";
import { ISSUE_LABELS } from "./labels";

export interface DependencyGraphProps {
  graph: CatalogGraph;
  selectedId: string;
  onSelect: (id: string) => void;
}

/** The graph's bar: its title, the switch that keeps only what has a problem, and the legend of the marks. */
function GraphBar({ issuesOnly, onToggle }: { issuesOnly: boolean; onToggle: () => void }) {
  return (
    <div className="cs-graph-bar">
      <span className="cs-graph-title">依赖图 · 项目 → 组件 → 插件/技能 → 工具/模型</span>
      <button type="button" className={issuesOnly ? "cs-pill on" : "cs-pill"} aria-pressed={issuesOnly} data-testid="issues-only-toggle" onClick={onToggle}>
        仅看问题
      </button>
      <span className="cs-legend">
        <i className="lg lg-missing" />
        缺失 <i className="lg lg-conflict" />
        版本冲突 <i className="lg lg-unverified" />
        未验证 <i className="lg lg-cycle" />
        循环
      </span>
    </div>
  );
}

export function DependencyGraph({ graph, selectedId, onSelect }: DependencyGraphProps) {
  const [issuesOnly, setIssuesOnly] = useState(false);
  const layout = useMemo(() => layoutGraph(graph), [graph]);
  const edges = graph.edges.filter((e) => layout.positions.has(e.from) && layout.positions.has(e.to) && (!issuesOnly || edgeHasProblem(e, layout)));
  const nodes = graph.nodes.filter((n) => !issuesOnly || layout.flagged.has(n.brick.id));
  return (
    <section className="cs-graph" data-testid="dependency-graph">
      <GraphBar issuesOnly={issuesOnly} onToggle={() => setIssuesOnly((on) => !on)} />
      <div className="cs-graph-scroll">
        <svg width={layout.width} height={GRAPH_HEIGHT} role="group" aria-label="能力依赖图">
          <defs>
            <marker id="arrow" viewBox="0 0 10 10" refX="8" refY="5" markerWidth="6" markerHeight="6" orient="auto-start-reverse">
              <path d="M 0 0 L 10 5 L 0 10 z" className="cs-arrow" />
            </marker>
          </defs>
          {edges.map((e) => {
            const from = layout.positions.get(e.from);
            const to = layout.positions.get(e.to);
            if (!from || !to) return null;
            return <path key={`${e.from}>${e.toKind}:${e.to}`} d={edgePath(from, to)} className={edgeClass(e, layout)} markerEnd="url(#arrow)" fill="none" />;
          })}
          {nodes.map(({ brick }, i) => {
            const at = layout.positions.get(brick.id);
            if (!at) return null;
            return <GraphNode key={`${brick.kind}:${brick.id}:${i}`} brick={brick} at={at} layout={layout} selected={brick.id === selectedId} onSelect={onSelect} />;
          })}
        </svg>
      </div>
      {graph.issues.length > 0 && (
        <ul className="cs-issues" data-testid="graph-issues">
          {graph.issues.map((issue, i) => (
            <li key={i} className={`cs-issue cs-issue-${issue.kind}`}>
              <b>{ISSUE_LABELS[issue.kind]}</b> {issue.detailZh}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
