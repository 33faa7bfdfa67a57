// One brick in the dependency graph: a box at its place with its name, kind
// and version, marked with its problems; chosen by a click or Enter.
import type { CapabilityBrick } from "../lib/capabilities/capabilityTypes";
import { NODE_HEIGHT, NODE_RADIUS, NODE_WIDTH, nodeFlag, nodeMarks, nodeName, type GraphLayout, type Point } from "./graphLayout";
import { BRICK_KIND_LABELS, labelOf } from "./labels";

const MARK_CLASS = { missing: "is-missing", conflict: "is-conflict", unverified: "is-unverified", cycle: "is-cycle" } as const;

interface GraphNodeProps {
  brick: CapabilityBrick;
  at: Point;
  layout: GraphLayout;
  selected: boolean;
  onSelect: (id: string) => void;
}

export function GraphNode({ brick, at, layout, selected, onSelect }: GraphNodeProps) {
  const marks = nodeMarks(brick.id, brick.evidence, layout);
  const flag = nodeFlag(marks);
  const select = () => onSelect(brick.id);
  return (
    <g
      transform={`translate(${at.x},${at.y})`}
      className={selected ? "cs-node sel" : "cs-node"}
      role="button"
      tabIndex={0}
      aria-label={brick.name}
      data-id={brick.id}
      onClick={select}
      onKeyDown={(ev) => {
        if (ev.key === "Enter") select();
      }}
    >
      <rect width={NODE_WIDTH} height={NODE_HEIGHT} rx={NODE_RADIUS} className={["cs-node-box", ...marks.map((m) => MARK_CLASS[m])].join(" ")} />
      <title>{brick.name}</title>
      <text x={10} y={16} className="cs-node-name">
        {nodeName(brick.name)}
      </text>
      <text x={10} y={30} className="cs-node-meta">
        {labelOf(BRICK_KIND_LABELS, brick.kind)} · {brick.version}
      </text>
      {flag && (
        <text x={162} y={16} className="cs-node-flag" textAnchor="end">
          {flag}
        </text>
      )}
    </g>
  );
}
