import type { Card, Plan } from "../lib/interview/types";

const GOAL_LIMIT = 600;

const items = (list: readonly string[] | undefined) => (list ?? []).map((s) => (typeof s === "string" ? s.trim() : "")).filter(Boolean);

/** The plan (or else the confirmed cards) as the goal text the local agent starts from. */
export function buildExecutionGoal(plan: Plan | null, cards: readonly Card[]): string {
  const parts: string[] = [];
  const statement = typeof plan?.problem_statement === "string" ? plan.problem_statement.trim() : "";
  if (statement) parts.push(statement);
  const goals = items(plan?.goals);
  if (goals.length > 0) parts.push(`目标：${goals.join("；")}`);
  const criteria = items(plan?.acceptance_criteria);
  if (criteria.length > 0) parts.push(`验收：${criteria.join("；")}`);
  if (parts.length === 0) {
    const confirmed = items(cards.filter((c) => c.status === "confirmed").map((c) => c.statement ?? ""));
    if (confirmed.length > 0) parts.push(confirmed.join("；"));
  }
  const text = parts.join("\n").trim();
  return text.length > GOAL_LIMIT ? `${text.slice(0, GOAL_LIMIT)}…` : text;
}
