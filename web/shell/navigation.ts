// Which tab is shown and what one tab hands another when it sends the user
// there: a goal to the command road or the local agent, an evidence
// reference to the command road, a project to the task board. A tab keeps the
// last hand-off it was given until the next one.
import { useState } from "react";
import type { EvidenceSeed } from "../command/evidence";
import type { TabId } from "./tabList";

/** The last hand-off of each tab that takes one. */
export interface Handoffs {
  command: { goal: string; evidence: EvidenceSeed | null };
  localorvik: { goal: string };
  cao: { projectId: string };
}

export type HandoffTab = keyof Handoffs;

/** What a tab hands over: an empty text keeps the last one; a command hand-off's evidence replaces the last, none clearing it. */
export interface HandoffOf {
  command: { goal?: string; evidence?: EvidenceSeed };
  localorvik: { goal?: string };
  cao: { projectId?: string };
}

export interface Navigate {
  /** shows a tab as the tab bar does */
  (tab: TabId): void;
  /** shows a tab with what the caller hands it */
  <T extends HandoffTab>(tab: T, handoff: HandoffOf[T]): void;
}

export const NO_HANDOFFS: Handoffs = { command: { goal: "", evidence: null }, localorvik: { goal: "" }, cao: { projectId: "" } };

const HAND_OVER: { [T in HandoffTab]: (last: Handoffs[T], given: HandoffOf[T]) => Handoffs[T] } = {
  command: (last, given) => ({ goal: given.goal || last.goal, evidence: given.evidence ?? null }),
  localorvik: (last, given) => ({ goal: given.goal || last.goal }),
  cao: (last, given) => ({ projectId: given.projectId || last.projectId }),
};

export function handOver<T extends HandoffTab>(handoffs: Handoffs, tab: T, handoff: HandoffOf[T]): Handoffs {
  const next: (last: Handoffs[T], given: HandoffOf[T]) => Handoffs[T] = HAND_OVER[tab];
  return { ...handoffs, [tab]: next(handoffs[tab], handoff) };
}

export interface Navigation {
  active: TabId;
  handoffs: Handoffs;
  navigate: Navigate;
}

/** `caoFocus`, when given, is the task board's project whatever was handed over. */
export function useNavigation(initialTab: TabId = "neural", caoFocus?: string): Navigation {
  const [active, setActive] = useState<TabId>(initialTab);
  const [handoffs, setHandoffs] = useState(NO_HANDOFFS);
  const navigate = ((tab: TabId, handoff?: HandoffOf[HandoffTab]) => {
    setActive(tab);
    if (handoff) setHandoffs((h) => handOver(h, tab as HandoffTab, handoff));
  }) as Navigate;
  return { active, handoffs: caoFocus ? { ...handoffs, cao: { projectId: caoFocus } } : handoffs, navigate };
}
