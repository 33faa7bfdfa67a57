// Display pieces the screen shares: freshness, the data-mode banner and the
// metric cards. An unknown value reads "未知", never 0.

import type { Metric } from "../../lib/neural-graph/schema";
import { FRESHNESS_GLYPHS, FRESHNESS_LABELS, FRESHNESS_STATES, MODE_LABELS, isOneOf, type ViewMode } from "../../lib/neural-graph/vocabulary";
import { clockText } from "./timeText";

export function FreshnessBadge({ freshness }: { freshness: string }) {
  const f = isOneOf(FRESHNESS_STATES, freshness) ? freshness : "unknown";
  return (
    <span className={`orvn-badge orvn-fresh-${f}`} role="status">
      <span aria-hidden="true">{FRESHNESS_GLYPHS[f]}</span>
      <span className="orvn-badge-text">{FRESHNESS_LABELS[f]}</span>
    </span>
  );
}

// glyphs the installed fonts have (DejaVu Sans): the hourglass "⧗" is in none of them
const MODE_GLYPHS: Readonly<Record<ViewMode, string>> = { demo: "◈", replay: "↺", live: "◉" };

export function ModeBanner({ mode, workspaceId }: { mode: ViewMode; workspaceId: string }) {
  // the replay label "历史回放" stands before the note; the note does not say it again
  const note = mode === "demo" ? "演示数据 · 不触发真实执行" : mode === "replay" ? "控制已禁用" : `实时 · ${workspaceId}`;
  return (
    <span className={`orvn-mode orvn-mode-${mode}`} data-testid="mode-banner">
      <span aria-hidden="true">{MODE_GLYPHS[mode]}</span> {MODE_LABELS[mode]} <span className="orvn-mode-note">{note}</span>
    </span>
  );
}

export function MetricCard({ metric }: { metric: Metric }) {
  const confirmed = metric.confirmedAt === null ? "｜尚未确认" : `｜确认于 ${clockText(metric.confirmedAt)}`;
  const coverage = metric.coverage === null ? null : Math.round(metric.coverage * 100);
  return (
    <div className={metric.value === null ? "orvn-metric orvn-metric-unknown" : "orvn-metric"} role="listitem" title={`${metric.label}｜口径：${metric.basis}${confirmed}`}>
      <div className="orvn-metric-label" data-testid="metric-label">
        {metric.label}
      </div>
      <div className="orvn-metric-value" data-testid="metric-value">
        {metric.value === null ? (
          <span className="orvn-unknown">未知</span>
        ) : (
          <>
            <span className="orvn-num">{metric.value}</span>
            <span className="orvn-unit">{metric.unit}</span>
          </>
        )}
      </div>
      <div className="orvn-metric-coverage" aria-label={coverage === null ? "覆盖度 未知" : `覆盖度 ${coverage}%`}>
        {coverage === null ? (
          <span className="orvn-cov-unknown">覆盖度未知</span>
        ) : (
          <>
            <span className="orvn-cov-text">覆盖 {coverage}%</span>
            <span className="orvn-cov-bar">
              <span style={{ width: `${coverage}%` }} />
            </span>
          </>
        )}
      </div>
    </div>
  );
}

export function MetricStrip({ metrics }: { metrics: readonly Metric[] }) {
  return (
    <div className="orvn-metrics" role="list" aria-label="执行指标">
      {metrics.map((m) => (
        <MetricCard key={m.id} metric={m} />
      ))}
    </div>
  );
}
