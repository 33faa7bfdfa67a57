import { BRICK_LAYERS, type BrickKind, type CapabilityBrick, type CapabilityCatalog } from "./capabilityTypes";
import { satisfiesVersion } from "./versions";

export interface GraphEdge {
  from: string;
  to: string;
  toKind: string;
  versionConstraint?: string;
  broken: boolean;
}

export interface GraphIssue {
  kind: "missing" | "version_conflict" | "unverified" | "circular";
  brickId: string;
  related: string[];
  relatedIds: string[];
  detailZh: string;
}

export interface CatalogGraph {
  nodes: { brick: CapabilityBrick; layer: number }[];
  edges: GraphEdge[];
  issues: GraphIssue[];
}

export const brickKey = (kind: string, id: string) => `${kind}:${id}`;

export function indexCatalog(catalog: CapabilityCatalog): Map<string, CapabilityBrick> {
  return new Map(catalog.bricks.map((b) => [brickKey(b.kind, b.id), b]));
}

function findCycles(nodes: string[], edges: GraphEdge[]): string[][] {
  const next = new Map<string, string[]>();
  for (const e of edges) next.set(e.from, [...(next.get(e.from) ?? []), e.to]);
  const colour = new Map<string, "path" | "done">();
  const path: string[] = [];
  const seen = new Set<string>();
  const cycles: string[][] = [];
  const visit = (node: string) => {
    colour.set(node, "path");
    path.push(node);
    for (const to of next.get(node) ?? []) {
      const c = colour.get(to);
      if (c === "path") {
        const cycle = [...path.slice(path.indexOf(to)), to];
        const key = [...new Set(cycle)].sort().join(">");
        if (!seen.has(key)) {
          seen.add(key);
          cycles.push(cycle);
        }
      } else if (c === undefined) {
        visit(to);
      }
    }
    path.pop();
    colour.set(node, "done");
  };
  for (const node of nodes) if (!colour.has(node)) visit(node);
  return cycles;
}

/** Layers, dependency edges and the graph's issues of a catalog. */
export function analyzeCatalog(catalog: CapabilityCatalog): CatalogGraph {
  const index = indexCatalog(catalog);
  const nodes = catalog.bricks.map((brick) => ({ brick, layer: BRICK_LAYERS[brick.kind as BrickKind] ?? 0 }));
  const edges: GraphEdge[] = [];
  const issues: GraphIssue[] = [];
  const taken = new Set<string>();
  for (const brick of catalog.bricks) {
    for (const dep of brick.depends) {
      const once = `${brick.id}|${dep.kind}|${dep.id}`;
      if (taken.has(once)) continue;
      taken.add(once);
      const key = brickKey(dep.kind, dep.id);
      const target = index.get(key);
      const related = { related: [key], relatedIds: [dep.id], brickId: brick.id };
      const conflict = !!target && !satisfiesVersion(target.version, dep.versionConstraint);
      edges.push({ from: brick.id, to: dep.id, toKind: dep.kind, versionConstraint: dep.versionConstraint, broken: !target || conflict });
      if (!target) {
        issues.push({ kind: "missing", ...related, detailZh: `依赖的能力 ${key} 不在目录中（缺失）` });
        continue;
      }
      if (conflict) {
        issues.push({
          kind: "version_conflict",
          ...related,
          detailZh: `依赖 ${key} 需要版本 ${dep.versionConstraint}，目录中为 ${target.version}（版本冲突）`,
        });
      }
      if (target.evidence === "unverified") {
        issues.push({ kind: "unverified", ...related, detailZh: `依赖的能力 ${key} 从未经过独立验证（未验证能力）` });
      }
    }
  }
  for (const cycle of findCycles(
    catalog.bricks.map((b) => b.id),
    edges,
  )) {
    issues.push({
      kind: "circular",
      brickId: cycle[0],
      related: cycle,
      relatedIds: cycle,
      detailZh: `存在循环依赖：${cycle.join(" → ")}`,
    });
  }
  return { nodes, edges, issues };
}

export type IssueKind = GraphIssue["kind"];

export interface CatalogStats {
  total: number;
  byKind: Record<string, number>;
  issues: Record<IssueKind, number>;
  highRisk: number;
  /** Bricks with evidence "verified" over all bricks; null for an empty catalog. */
  verifiedRatio: number | null;
}

export function catalogStats(catalog: CapabilityCatalog, graph: CatalogGraph): CatalogStats {
  const byKind: Record<string, number> = {};
  for (const brick of catalog.bricks) byKind[brick.kind] = (byKind[brick.kind] ?? 0) + 1;
  const issues: Record<IssueKind, number> = { missing: 0, version_conflict: 0, circular: 0, unverified: 0 };
  for (const issue of graph.issues) issues[issue.kind] += 1;
  const total = catalog.bricks.length;
  const verified = catalog.bricks.filter((b) => b.evidence === "verified").length;
  return {
    total,
    byKind,
    issues,
    highRisk: catalog.bricks.filter((b) => b.risk === "high").length,
    verifiedRatio: total === 0 ? null : verified / total,
  };
}
