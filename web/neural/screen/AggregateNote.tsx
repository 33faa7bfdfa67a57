// Bursts of pulses on one edge, of one kind and run, counted as one, with
// their event ids on request: the three first bursts of two or more.

import { useMemo, useState } from "react";
import { aggregatePulses } from "../model/aggregate";
import type { PulseGroup, RenderPulse } from "../model/renderModel";

const AGGREGATE_GROUPS = 3;

export const groupKey = (g: PulseGroup) => `${g.edgeId}|${g.kind}|${g.runKey ?? ""}`;

/** The note over the stage's pulses, shown while any burst is; which burst lists its ids outlives the note. */
export function PulseAggregation({ pulses, belowTag }: { pulses: readonly RenderPulse[]; belowTag: boolean }) {
  const [expanded, setExpanded] = useState<string | undefined>(undefined);
  const groups = useMemo(
    () =>
      aggregatePulses(pulses)
        .filter((g) => g.aggregateCount >= 2)
        .slice(0, AGGREGATE_GROUPS),
    [pulses],
  );
  if (groups.length === 0) return null;
  return <AggregateNote groups={groups} expanded={expanded} belowTag={belowTag} onToggle={(key) => setExpanded(expanded === key ? undefined : key)} />;
}

interface AggregateNoteProps {
  groups: readonly PulseGroup[];
  expanded: string | undefined;
  /** The focused region's tag holds the corner the note would take. */
  belowTag: boolean;
  onToggle: (key: string) => void;
}

function AggregateNote({ groups, expanded, belowTag, onToggle }: AggregateNoteProps) {
  return (
    <div className={belowTag ? "orvn-agg-note below-tag" : "orvn-agg-note"} data-testid="aggregate-note" role="status">
      {groups.map((g, i) => {
        const key = groupKey(g);
        const open = expanded === key;
        const run = g.runKey ?? "未知";
        return (
          <div key={`${key}#${i}`} className="orvn-agg-group">
            <button
              type="button"
              className="orvn-agg-toggle"
              data-testid="agg-toggle"
              aria-expanded={open}
              title={`展开该组全部原始事件 ID（run ${run}）`}
              onClick={() => onToggle(key)}
            >
              ⚡ 本次聚合 {g.aggregateCount} 条事件（{g.kind === "error" ? "错误" : "活动"}·run {g.runKey === null ? "未知" : g.runKey.slice(0, 24)}）{open ? "▾" : "▸"}
            </button>
            {open && (
              <ul className="orvn-agg-ids" data-testid="agg-ids">
                {g.eventIds.map((id) => (
                  <li key={id}>{id}</li>
                ))}
              </ul>
            )}
          </div>
        );
      })}
    </div>
  );
}
