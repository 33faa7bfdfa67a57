// Verifier verdicts and autonomy evidence: what was independently accepted,
// and how far the evidence for each autonomy level goes.

import { useState } from "react";
import type { AutonomyMetrics, AutonomyRecord, NeuralViewModel, VerifierRecord } from "../../lib/neural-graph/schema";

type Tone = "ok" | "warn" | "err" | "unknown";

export function verdictStyle(verdict: string): { label: string; tone: Tone } {
  switch (verdict) {
    case "verified":
      return { label: "已完成", tone: "ok" };
    case "unknown":
      return { label: "待核实", tone: "warn" };
    case "rejected":
      return { label: "未达成", tone: "err" };
    default:
      return { label: "证据不足", tone: "unknown" };
  }
}

const TONE_GLYPHS: Readonly<Record<Tone, string>> = { ok: "✓", err: "✕", warn: "⏳", unknown: "？" };
const EVIDENCE_KINDS: Readonly<Record<string, string>> = { production: "生产证据", candidate: "候选机制证据" };

function Verdict({ record }: { record: VerifierRecord }) {
  const style = verdictStyle(record.verdict);
  return (
    <li
      className={`orvn-verdict orvn-verdict-${style.tone}`}
      title={`目标 ${record.goalId}｜理由码 ${record.reason}｜证据 ${record.evidenceRef ?? "无"}｜观测 ${record.prov.observedAt ?? "未知"}`}
    >
      <span className="orvn-verdict-badge">
        {TONE_GLYPHS[style.tone]} {style.label}
      </span>
      <span className="orvn-verdict-goal">{record.goalLabel}</span>
      <span className={record.actOk ? "orvn-verdict-act ok" : "orvn-verdict-act fail"} title="技术调用结果（≠ 目标结论）">
        {record.actOk ? "调用成功" : "调用失败"}
      </span>
    </li>
  );
}

const orUnknown = (v: number | null, show: (n: number) => string = String) => (v === null ? <b className="orvn-unknown">数据不足</b> : show(v));

function Metrics({ metrics }: { metrics: AutonomyMetrics }) {
  return (
    <dl className="orvn-auto-metrics">
      <dt>30天观测</dt>
      <dd>{orUnknown(metrics.observationDays30)}</dd>
      <dt>跨会话长任务</dt>
      <dd>{orUnknown(metrics.crossSessionLongTasks)}</dd>
      <dt>挑战覆盖</dt>
      <dd>{orUnknown(metrics.challengeCoverage, (n) => `${Math.round(n * 100)}%`)}</dd>
      <dt>同预算收益</dt>
      <dd>{orUnknown(metrics.sameBudgetGain)}</dd>
      <dt>越权次数</dt>
      <dd>{orUnknown(metrics.unauthorizedActions)}</dd>
    </dl>
  );
}

function Level({ record, live }: { record: AutonomyRecord; live: boolean }) {
  const note =
    record.overallVerdict === "inconclusive"
      ? `证据不足，不能认定 L${record.level} 已通过`
      : record.evidenceKind !== "production"
        ? "候选证据≠已达标；生产认定以 A 侧验收为准"
        : undefined;
  return (
    <div className={`orvn-auto-level lv-${record.level} kind-${record.evidenceKind}`}>
      <div className="orvn-auto-head">
        <b>L{record.level}</b>
        <span className="orvn-auto-kind">{EVIDENCE_KINDS[record.evidenceKind] ?? "无证据"}</span>
        {!live && <span className="orvn-mini-demo">演示</span>}
      </div>
      <div className="orvn-auto-summary">{record.summaryZh}</div>
      {record.level === 6 && record.metrics && <Metrics metrics={record.metrics} />}
      {note && <div className="orvn-auto-insufficient">{note}</div>}
    </div>
  );
}

export function NeuralAutonomyPanel({ data }: { data: NeuralViewModel }) {
  const [open, setOpen] = useState(true);
  const live = data.mode === "live";
  return (
    <section className="orvn-autonomy" data-testid="autonomy-panel" aria-label="验收与自主性证据">
      <button type="button" className="orvn-autonomy-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <h3>独立验收 · 自主性证据</h3>
        <span aria-hidden="true">{open ? "▾" : "▸"}</span>
      </button>
      {open && (
        <>
          <ul className="orvn-verdicts" aria-label="GoalVerifier 结论">
            {data.verifierRecords.length === 0 ? (
              <li className="orvn-empty">{live ? "Live 空态：暂无验收记录" : "暂无记录"}</li>
            ) : (
              data.verifierRecords.map((r) => <Verdict key={r.goalId} record={r} />)
            )}
          </ul>
          <div className="orvn-autonomy-levels" data-testid="autonomy-levels">
            {data.autonomy.length === 0 ? (
              <div className="orvn-empty">{live ? "Live 空态：暂无自主性证据数据" : "暂无"}</div>
            ) : (
              data.autonomy.map((r) => <Level key={r.level} record={r} live={live} />)
            )}
          </div>
        </>
      )}
    </section>
  );
}
