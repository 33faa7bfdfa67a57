import type { TurnReply } from "../../lib/interview/types";
import { mergeCards, REQUIRED_SLOTS, type SessionState, type SessionStore } from "./sessionState";

/** A turn's outcome, whole or streamed: plan, cards, readiness, phase and whether the interview is finished. */
export function applyTurnOutcome(store: SessionStore, reply: TurnReply): void {
  const state = store.get();
  const patch: Partial<SessionState> = {
    cards: mergeCards(state.cards, reply.cards_updated),
    readiness: {
      ready: reply.ready,
      missing: reply.missing ?? [],
      conflicts: reply.conflicts ?? [],
      required: state.readiness?.required ?? [...REQUIRED_SLOTS],
    },
    phase: reply.phase ?? "",
    finished: reply.finished === true,
  };
  if (reply.plan) patch.plan = reply.plan;
  // a plan the turn brought is its cards'; cards it changed leave the plan behind
  if (reply.plan) patch.planFresh = true;
  else if ((reply.cards_updated ?? []).length > 0) patch.planFresh = false;
  store.set(patch);
}
