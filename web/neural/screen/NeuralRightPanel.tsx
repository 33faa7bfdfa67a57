// The right panel: the activity heatmap and the report log, newest first.

import { memo, useMemo } from "react";
import { isObject } from "../../lib/neural-graph/schema";
import type { NeuralRenderModel, RenderLog } from "../model/renderModel";
import { REGIONS } from "../../lib/neural-graph/vocabulary";
import { buildHeatmapGrid, heatLevel } from "./heatmapGrid";
import { clockText } from "./timeText";

const LOG_GLYPHS: Readonly<Record<string, string>> = { error: "✕", warning: "⚠", info: "›" };
const LOG_WORDS: Readonly<Record<string, string>> = { error: "错误", warning: "告警", info: "回报" };

function Heatmap({ model }: { model: NeuralRenderModel }) {
  const grid = useMemo(() => buildHeatmapGrid(model), [model]);
  return (
    <section className="orvn-heat" aria-label="神经活动热力图">
      <h3>神经活动热力图</h3>
      {grid.rows.length === 0 ? (
        <div className="orvn-empty">暂无活动数据</div>
      ) : (
        <>
          <table className="orvn-heat-table" data-testid="heatmap">
            <thead>
              <tr>
                <th className="orvn-heat-rowhead">脑区</th>
                {grid.columns.map((c) => (
                  <th key={c.key} title={`${c.start} ~ ${c.end}`}>
                    <span className="orvn-heat-label">{c.label}</span>
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {grid.rows.map((row) => (
                <tr key={row.region}>
                  <th className="orvn-heat-rowhead" scope="row">
                    <span className="orvn-region-dot" style={{ background: REGIONS[row.region].css, color: REGIONS[row.region].css }} aria-hidden="true" />
                    {REGIONS[row.region].label}
                  </th>
                  {row.cells.map((n, i) => {
                    const c = grid.columns[i];
                    return (
                      <td key={c.key}>
                        {n === null ? (
                          <span className="orvn-heat-cell nodata" title="该时间窗未观测（无数据 ≠ 0）" aria-label="无数据" />
                        ) : (
                          <span className={`orvn-heat-cell lv${heatLevel(n)}`} title={`${n} 条事件｜${c.start} ~ ${c.end}`} aria-label={`${n} 条事件`}>
                            {n > 0 ? n : ""}
                          </span>
                        )}
                      </td>
                    );
                  })}
                </tr>
              ))}
            </tbody>
          </table>
          <div className="orvn-heat-legend">
            <span className="orvn-heat-cell nodata" /> 无数据 <span className="orvn-heat-cell lv0" /> 0 <span className="orvn-heat-cell lv2" /> 少{" "}
            <span className="orvn-heat-cell lv4" /> 多
          </div>
        </>
      )}
    </section>
  );
}

const cut = (value: unknown, n: number) => (typeof value === "string" && value !== "" ? value.slice(0, n) : undefined);

/** "trace · step · attempt · phase · source → target" of a log entry's envelope. */
export function envelopeLine(envelope: Record<string, unknown>): string {
  const parts: string[] = [];
  const trace = cut(envelope.trace_id, 18);
  const step = cut(envelope.step_id, 18);
  if (trace) parts.push(`trace ${trace}`);
  if (step) parts.push(`step ${step}`);
  if (typeof envelope.attempt === "number") parts.push(`第 ${envelope.attempt} 次尝试`);
  if (typeof envelope.phase === "string" && envelope.phase !== "") parts.push(`相位 ${envelope.phase}`);
  const end = (v: unknown) => (typeof v === "string" && v !== "" ? v : "?");
  parts.push(`${end(envelope.source_id)} → ${end(envelope.target_id)}`);
  return parts.join(" · ");
}

function LogEntry({ log, onEvidence }: { log: RenderLog; onEvidence: (id: string) => void }) {
  const envelope = isObject(log.envelope) ? log.envelope : undefined;
  return (
    <div className={`orvn-log orvn-log-${log.level}`}>
      <span className="orvn-log-glyph" aria-hidden="true">
        {LOG_GLYPHS[log.level]}
      </span>
      <div className="orvn-log-body">
        <div className="orvn-log-label" title={log.label}>
          {log.label}
        </div>
        {envelope && (
          <div className="orvn-log-meta orvn-log-env" data-testid={`log-env-${log.eventId}`}>
            {envelopeLine(envelope)}
          </div>
        )}
        <div className="orvn-log-meta">
          <span>{clockText(log.occurredAt)}</span>
          <span className="orvn-log-level">{LOG_WORDS[log.level]}</span>
          {log.evidence && (
            <button type="button" className="orvn-ev-btn" title={`查看证据：${log.evidence.label ?? log.evidence.id}`} onClick={() => onEvidence(log.evidence!.id)}>
              证据
            </button>
          )}
        </div>
      </div>
    </div>
  );
}

export const NeuralRightPanel = memo(function NeuralRightPanel({ model, onEvidence }: { model: NeuralRenderModel; onEvidence: (id: string) => void }) {
  return (
    <aside className="orvn-panel orvn-right" aria-label="神经活动与执行回报">
      <Heatmap model={model} />
      <section className="orvn-logs" aria-label="执行回报与告警">
        <h3>执行回报 · 待决 · 告警</h3>
        <div className="orvn-logs-list" data-testid="logs" role="log" aria-live="polite">
          {model.logs.length === 0 ? <div className="orvn-empty">暂无回报记录</div> : model.logs.map((log) => <LogEntry key={log.eventId} log={log} onEvidence={onEvidence} />)}
        </div>
      </section>
    </aside>
  );
});
