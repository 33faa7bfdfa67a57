// A proposal card for every capability the catalog lacks: its interface, the
// least it must pass, its tests, risk, reuse and home, and the review every
// new capability goes through.
import { FACTORY_PIPELINE, REUSE_RULE, type MissingCard } from "../lib/capabilities/rulePlanner";
import { BRICK_KIND_LABELS, labelOf } from "./labels";

const CARD_RISK: Readonly<Record<string, string>> = { high: "高", medium: "中", low: "低" };

const lines = (items: readonly string[]) => items.map((line, j) => <div key={j}>· {line}</div>);

function ProposalCard({ card }: { card: MissingCard }) {
  return (
    <div className="cs-missing-card">
      <div className="cs-missing-name">
        {card.suggestedName} <span className={`cs-kind cs-kind-${card.suggestedKind}`}>{labelOf(BRICK_KIND_LABELS, card.suggestedKind)}</span>
      </div>
      <dl className="cs-terms">
        <div>
          <dt>接口契约</dt>
          <dd>
            输入：{card.ioDraft.inputs.join("；")}
            <br />
            输出：{card.ioDraft.outputs.join("；")}
          </dd>
        </div>
        <div>
          <dt>最小验收</dt>
          <dd>{lines(card.acceptanceZh)}</dd>
        </div>
        <div>
          <dt>测试要求</dt>
          <dd>{lines(card.testRequirementsZh)}</dd>
        </div>
        <div>
          <dt>风险</dt>
          <dd>{labelOf(CARD_RISK, card.risk)}</dd>
        </div>
        <div>
          <dt>复用价值</dt>
          <dd>{card.reuseValueZh}</dd>
        </div>
        <div>
          <dt>建议归属</dt>
          <dd>{card.suggestedCategoryZh}</dd>
        </div>
      </dl>
      <div className="cs-pipeline" aria-label="审核流程">
        {FACTORY_PIPELINE.map((stage, j) => (
          <span key={stage.id}>
            {j > 0 && <span className="cs-pipe-arrow">→</span>}
            <span className="cs-pipe-stage">{stage.labelZh}</span>
          </span>
        ))}
      </div>
    </div>
  );
}

export function MissingCards({ cards }: { cards: readonly MissingCard[] }) {
  return (
    <div className="cs-missing" data-testid="missing-cards">
      <h4>缺失能力创建建议卡</h4>
      {cards.map((card, i) => (
        <ProposalCard key={i} card={card} />
      ))}
      <p className="cs-reuse-rule" role="note">
        {REUSE_RULE}
      </p>
    </div>
  );
}
