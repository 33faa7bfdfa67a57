// One brick in detail: what it takes and gives, what it depends on and may
// do, what it costs, and how sure anyone is that it works.
import type { ReactNode } from "react";
import type { CapabilityBrick } from "../lib/capabilities/capabilityTypes";
import { BRICK_KIND_LABELS, EVIDENCE_LABELS, HEALTH_LABELS, labelOf, RISK_LABELS } from "./labels";

/** A time in the zh-CN 24-hour form; a text that is no time stays as it is. */
export function zhTime(at: string): string {
  const when = new Date(at);
  return Number.isNaN(when.getTime()) ? at : when.toLocaleString("zh-CN", { hour12: false });
}

const joined = (items: readonly string[], none: string) => (items.length > 0 ? items.join("、") : none);

export function BrickCard({ brick, demo }: { brick: CapabilityBrick; demo: boolean }) {
  const depends = brick.depends.map((d) => `${labelOf(BRICK_KIND_LABELS, d.kind)}:${d.id}${d.versionConstraint ? `(${d.versionConstraint})` : ""}`);
  const terms: [string, ReactNode][] = [
    ["输入", joined(brick.io.inputs, "—")],
    ["输出", joined(brick.io.outputs, "—")],
    ["依赖", joined(depends, "无")],
    ["权限", joined(brick.permissions, "无")],
    ["风险", labelOf(RISK_LABELS, brick.risk)],
    [
      "成本",
      <>
        {brick.cost.value === null ? <b className="cs-unknown">未知</b> : `${brick.cost.value} ${brick.cost.unit}`}（{brick.cost.basis}）
      </>,
    ],
    ["健康", <span className={`cs-health-${brick.health}`}>{labelOf(HEALTH_LABELS, brick.health)}</span>],
    ["证据等级", labelOf(EVIDENCE_LABELS, brick.evidence)],
    ["最近验证", brick.lastVerifiedAt ? zhTime(brick.lastVerifiedAt) : <b>从未验证</b>],
  ];
  return (
    <article className={`cs-brick-card risk-${brick.risk}`} data-testid="brick-card">
      <header className="cs-card-head">
        <span className="cs-card-name">{brick.name}</span>
        <span className={`cs-kind cs-kind-${brick.kind}`}>{labelOf(BRICK_KIND_LABELS, brick.kind)}</span>
        <span className="cs-ver cs-mono">{brick.version}</span>
      </header>
      <p className="cs-summary">
        {brick.summary}
        {demo && <span className="cs-demo-mark">（演示目录）</span>}
      </p>
      <dl className="cs-terms">
        {terms.map(([term, value]) => (
          <div key={term}>
            <dt>{term}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      {brick.evidenceChain && brick.evidenceChain.length > 0 && (
        <div className="cs-chain">
          <div className="cs-chain-title">证据链</div>
          {brick.evidenceChain.map((e, i) => (
            <div key={i}>
              {e.label} · {zhTime(e.at)}
            </div>
          ))}
        </div>
      )}
    </article>
  );
}
