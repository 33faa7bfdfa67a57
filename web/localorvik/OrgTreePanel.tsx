// The organisation panel: the canvas of the person, Tessarin and the team it
// built (or a note while it waits), and the legend of the node colours.
import { NODE_STATUS_COLORS } from "./labels";
import { OrgCanvas } from "./OrgCanvas";
import type { PlanView } from "./planView";

export function OrgTreePanel({ view }: { view: PlanView }) {
  return (
    <div className="lorv-tree-panel">
      <h4>🏛️ 组织架构（人类 → Tessarin → 部门 → 小组 → bot）</h4>
      <div className="lorv-tree-stage">
        <OrgCanvas nodes={view.nodes} statuses={view.statuses} />
        {view.nodes.length === 0 && (
          <div className="lorv-empty" data-testid="lorv-empty">
            Tessarin待命中
            <br />
            输入需求后，Tessarin会自动组建团队干活
          </div>
        )}
      </div>
      <div className="lorv-legend">
        {NODE_STATUS_COLORS.map((s) => (
          <span key={s.status}>
            <span className="dot" style={{ background: s.color }} />
            {s.legend}
          </span>
        ))}
      </div>
    </div>
  );
}
