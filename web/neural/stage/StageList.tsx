// The last fall-back: the first 300 nodes as rows that pick like the canvas does.

import type { RenderNode } from "../model/renderModel";
import { KIND_LABELS } from "../../lib/neural-graph/vocabulary";
import { StateBadge } from "../StateBadge";
import type { PickHandler } from "./renderer";

export const LIST_ROWS = 300;

interface StageListProps {
  nodes: readonly RenderNode[];
  selectedIds: readonly string[];
  onPick: PickHandler;
}

export function StageList({ nodes, selectedIds, onPick }: StageListProps) {
  const selected = new Set(selectedIds);
  return (
    <div className="orvn-stage-list" data-testid="stage-list" role="list">
      <div className="orvn-stage-list-note">图形渲染不可用，列表模式（命令与详情不受影响）</div>
      {nodes.slice(0, LIST_ROWS).map((node) => (
        <div
          key={node.id}
          role="button"
          tabIndex={0}
          className={selected.has(node.id) ? "orvn-list-row on" : "orvn-list-row"}
          onClick={() => onPick("node", node.id)}
          onKeyDown={(e) => {
            if (e.key === "Enter") onPick("node", node.id);
          }}
        >
          <span className="orvn-list-kind">{KIND_LABELS[node.kind]}</span>
          <span className="orvn-list-label">{node.label}</span>
          <StateBadge state={node.state} />
        </div>
      ))}
    </div>
  );
}
