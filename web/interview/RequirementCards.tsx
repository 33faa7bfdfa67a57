import { useState } from "react";
import type { Card, CardPatch, Plan, Readiness } from "../lib/interview/types";
import type { Assistant } from "./avatar/personas";
import { REQUIRED_SLOTS } from "./session/sessionState";
import { CARD_STATUSES, cardStatus, SLOTS, slotLabel } from "./vocabulary";

/** What a card counts for the progress: a required card still missing or ready, or nothing. */
export type RequiredMark = "missing" | "ready" | "optional";

export interface RequirementCardProps {
  card: Card | undefined;
  slot: string;
  required: RequiredMark;
  onSave: (slot: string, patch: CardPatch) => void;
  assistant: Assistant;
  /** the card may not be empty: the interview is still being read back */
  readingBack?: boolean;
}

export function RequirementCard({ card, slot, required, onSave, assistant, readingBack }: RequirementCardProps) {
  const [editing, setEditing] = useState(false);
  const [statement, setStatement] = useState("");
  const [status, setStatus] = useState("confirmed");
  const [hint, setHint] = useState("");
  const badge = cardStatus(card?.status);
  const label = slotLabel(slot);

  const open = () => {
    setStatement(card?.statement ?? "");
    setStatus(card?.status ?? "confirmed");
    setHint("");
    setEditing(true);
  };
  const save = () => {
    const said = statement.trim();
    if (said === "") return setHint("写点内容才能保存");
    if (said === (card?.statement ?? "") && status === (card?.status ?? "confirmed")) return setEditing(false);
    onSave(card?.slot ?? slot, {
      statement: said,
      status,
      expected_revision: card?.revision ?? 0,
      acceptance_criteria: card?.acceptance_criteria ?? [],
    });
    setEditing(false);
  };

  const classes = ["iv-card", card ? "" : "iv-card-empty", card?.status === "conflict" ? "iv-card-conflict" : ""].filter(Boolean).join(" ");
  return (
    <div className={classes} data-slot={card?.slot ?? slot}>
      <div className="iv-card-head">
        <span className="iv-card-slot">{label}</span>
        {required !== "optional" ? (
          <span className={`iv-required${required === "ready" ? " ok" : ""}`} title={required === "ready" ? "必填，已就绪" : "必填，还没就绪"}>
            {required === "ready" ? "必填 ✓" : "必填"}
          </span>
        ) : null}
        {card ? <span className={`iv-badge ${badge.className}`}>{badge.label}</span> : null}
        {!editing ? (
          <button type="button" className="iv-btn iv-card-edit" title={card ? "就地修改这张卡" : "直接把这块写上（不用等聊到）"} onClick={open}>
            {card ? "改" : "写"}
          </button>
        ) : null}
      </div>
      {editing ? (
        <div className="iv-card-editor">
          <textarea rows={3} maxLength={500} aria-label={`编辑「${label}」`} value={statement} onChange={(e) => setStatement(e.target.value)} />
          <select aria-label="状态" value={status} onChange={(e) => setStatus(e.target.value)}>
            {CARD_STATUSES.map(([value, text]) => (
              <option key={value} value={value}>
                {text}
              </option>
            ))}
          </select>
          {hint ? <span className="iv-card-hint">{hint}</span> : null}
          <div className="iv-card-actions">
            <button type="button" className="iv-btn iv-btn-warm" onClick={save}>
              保存
            </button>
            <button type="button" className="iv-btn" onClick={() => setEditing(false)}>
              算了不改
            </button>
          </div>
        </div>
      ) : (
        <>
          <p className="iv-card-text">{card?.statement || (card || readingBack ? "" : `还没聊到这块——把想法说给${assistant.name}，${assistant.pronoun}会帮你记在这儿。`)}</p>
          {card?.acceptance_criteria && card.acceptance_criteria.length > 0 ? (
            <ul className="iv-card-criteria">
              {card.acceptance_criteria.map((c, i) => (
                <li key={i}>{c}</li>
              ))}
            </ul>
          ) : null}
        </>
      )}
    </div>
  );
}

export interface RequirementCardsPanelProps {
  cards: readonly Card[];
  readiness: Readiness | null;
  plan: Plan | null;
  /** the plan is the one of the cards as they are */
  planFresh?: boolean;
  hasSession: boolean;
  /** the interview is being read back: its cards and readiness are not in yet */
  readingBack?: boolean;
  finished: boolean;
  busyPlan: boolean;
  busyExport: boolean;
  onSave: (slot: string, patch: CardPatch) => void;
  onGeneratePlan: () => void;
  onExportPlan: () => void;
  onStartNew: () => void;
  assistant: Assistant;
}

const READING_BACK = "正在取回…";

const labels = (slots: readonly string[]) => slots.map(slotLabel).join("、");

/** What the plan still waits for, in a line; empty when nothing. */
function waitingFor(hasSession: boolean, finished: boolean, missing: readonly string[], conflicts: readonly string[]): string {
  if (!hasSession) return "还没开始访谈";
  if (finished) return "";
  if (missing.length > 0) return `还差：${labels(missing)}`;
  return conflicts.length > 0 ? `有矛盾没解开：${labels(conflicts)}` : "";
}

/** How many of the required cards are ready, a dot for each; or that they are still being read back. */
function RequiredProgress({ required, missing, readingBack }: { required: readonly string[]; missing: readonly string[]; readingBack?: boolean }) {
  if (readingBack) {
    return (
      <span className="iv-progress" data-testid="iv-progress">
        {READING_BACK}
      </span>
    );
  }
  const ready = required.filter((s) => !missing.includes(s)).length;
  return (
    <span className="iv-progress" data-testid="iv-progress" title={`必填 ${required.length} 项，已就绪 ${ready} 项`}>
      <span className="iv-progress-label">必填</span>
      {required.map((s) => (
        <span key={s} className={`iv-dot${missing.includes(s) ? "" : " ok"}`} title={slotLabel(s)}>
          {missing.includes(s) ? "·" : "✓"}
        </span>
      ))}
      <span className="iv-progress-count">
        {ready}/{required.length}
      </span>
    </span>
  );
}

/** The plan made from the cards: its title, version and first goals. */
function PlanSummary({ plan }: { plan: Plan }) {
  return (
    <div className="iv-plan" data-testid="iv-plan">
      <div className="iv-plan-head">
        <strong>{plan.title || "需求实施方案"}</strong>
        <span className="iv-plan-version">v{plan.version ?? 1}</span>
      </div>
      {plan.goals && plan.goals.length > 0 ? (
        <ul>
          {plan.goals.slice(0, 4).map((g, i) => (
            <li key={i}>{g}</li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

interface PlanActionsProps extends Pick<RequirementCardsPanelProps, "plan" | "hasSession" | "busyPlan" | "busyExport" | "onGeneratePlan" | "onExportPlan" | "onStartNew"> {
  canPlan: boolean;
  /** made, and nothing has changed since: asking again would make the same plan */
  planned: boolean;
  /** why no plan can be made yet */
  reason: string;
}

/** Make the plan, export it, start a new interview; each with why it cannot yet. */
function PlanActions({ plan, hasSession, busyPlan, busyExport, canPlan, planned, reason, ...on }: PlanActionsProps) {
  return (
    <div className="iv-cards-actions">
      <button type="button" className="iv-btn iv-btn-warm" data-testid="iv-gen-plan" disabled={!canPlan || busyPlan || planned} onClick={on.onGeneratePlan}>
        {busyPlan ? "正在整理方案…" : planned ? "方案已生成" : "生成方案"}
      </button>
      {!canPlan ? <span className="iv-reason">{reason || "等六项必填都齐了就能生成"}</span> : null}
      <button type="button" className="iv-btn" disabled={!plan || busyExport} onClick={on.onExportPlan}>
        {busyExport ? "正在导出…" : "导出方案文档"}
      </button>
      {!plan ? <span className="iv-reason">先生成方案，再导出 Markdown</span> : null}
      {hasSession ? (
        <button type="button" className="iv-btn" onClick={on.onStartNew}>
          开始新访谈
        </button>
      ) : null}
    </div>
  );
}

export function RequirementCardsPanel(props: RequirementCardsPanelProps) {
  const { cards, readiness, plan, planFresh, hasSession, readingBack, finished } = props;
  const required = readiness?.required ?? REQUIRED_SLOTS;
  const missing = readiness?.missing ?? required;
  const conflicts = readiness?.conflicts ?? [];
  const canPlan = hasSession && !required.some((s) => missing.includes(s)) && conflicts.length === 0;
  const reason = readingBack ? READING_BACK : waitingFor(hasSession, finished, missing, conflicts);
  const planned = plan !== null && (finished || planFresh === true);
  return (
    <aside className="iv-cards" data-testid="iv-cards">
      <div className="iv-cards-head">
        <h3>需求卡</h3>
        {hasSession ? <RequiredProgress required={required} missing={missing} readingBack={readingBack} /> : null}
      </div>
      {!hasSession ? <p className="iv-cards-intro">这场访谈会把你说的话整理成十张需求卡：想做成什么、谁在用、怎么算做好…… 聊够了就可以一键生成方案文档。</p> : null}
      <div className="iv-card-list">
        {SLOTS.map(([slot]) => (
          <RequirementCard
            key={slot}
            slot={slot}
            card={cards.find((c) => c.slot === slot)}
            required={!required.includes(slot) ? "optional" : missing.includes(slot) ? "missing" : "ready"}
            onSave={props.onSave}
            assistant={props.assistant}
            readingBack={readingBack}
          />
        ))}
      </div>
      {conflicts.length > 0 ? (
        <div className="iv-alert iv-alert-err" role="alert">
          有 {conflicts.length} 处说法前后打架（{labels(conflicts)}），点开对应卡改一改。
        </div>
      ) : null}
      {plan ? <PlanSummary plan={plan} /> : null}
      <PlanActions {...props} canPlan={canPlan} planned={planned} reason={reason} />
    </aside>
  );
}
