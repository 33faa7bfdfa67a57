// The interview's words for what it shows: card slots, card statuses, error
// kinds, call states and the language speech is heard in (status and emotion
// labels live with the stage).
import type { IviErrorKind } from "../lib/interview/errors";
import type { CallState } from "./channels";
import type { Pronoun } from "./avatar/personas";

export const SLOTS: readonly (readonly [string, string])[] = [
  ["goal", "想做成什么"],
  ["actors", "谁在用"],
  ["scenario", "什么时候用"],
  ["current", "现在怎么做"],
  ["scope", "这次做到哪"],
  ["io", "进来什么·出去什么"],
  ["constraints", "有什么限制"],
  ["nongoals", "这次不做"],
  ["acceptance", "怎么算做好"],
  ["risks", "有什么坑"],
];

const SLOT_LABELS: Readonly<Record<string, string>> = Object.fromEntries(SLOTS);

export function slotLabel(slot: string): string {
  return Object.hasOwn(SLOT_LABELS, slot) ? SLOT_LABELS[slot] : slot;
}

/** In the editor's order: status, label, style class. */
export const CARD_STATUSES: readonly (readonly [string, string, string])[] = [
  ["quoted", "原话记录", "st-quoted"],
  ["confirmed", "已确认", "st-confirmed"],
  ["inferred", "我的推测", "st-inferred"],
  ["deferred", "以后再说", "st-deferred"],
  ["conflict", "有矛盾", "st-conflict"],
];

export function cardStatus(status: string | undefined): { label: string; className: string } {
  const found = CARD_STATUSES.find(([s]) => s === status);
  return found ? { label: found[1], className: found[2] } : { label: status ?? "", className: "" };
}

/** The kinds whose text the service's own answer completes; every other kind is explained by its cause (lib/failure). */
export type SaidKind = Extract<IviErrorKind, "conflict" | "invalid">;

const ERROR_TEXTS: Readonly<Record<SaidKind, string>> = {
  conflict: "上一句还没想完，先等两秒",
  invalid: "这句话没能被接受",
};

export const isSaidKind = (kind: IviErrorKind): kind is SaidKind => Object.hasOwn(ERROR_TEXTS, kind);

/** The interview the page held is no longer in the service. */
export const GONE = "这场访谈已经不在了（可能服务重启过）";

/** The kind's text, followed by the detail in brackets when there is one. */
export function errorKindText(kind: SaidKind, detail = ""): string {
  return detail ? `${ERROR_TEXTS[kind]}（${detail}）` : ERROR_TEXTS[kind];
}

/** A call state's label, speaking of the assistant by its pronoun. */
export function callStateLabel(state: CallState, pronoun: Pronoun): string {
  if (state === "listening") return "在听你说…";
  if (state === "speaking") return `${pronoun}在说…`;
  if (state === "interrupting") return `你打断了${pronoun}…`;
  return "…";
}

const LANGUAGE_NAMES: Readonly<Record<string, string>> = { en: "英语" };

/**
 * What to tell a person whose Chinese the service's speech recognition would
 * not understand, where the microphone is offered; nothing when it hears
 * Chinese or does not say what it hears.
 */
export function speechLanguageNote(language: string | null): string | null {
  if (!language) return null;
  const primary = language.split("-")[0].toLowerCase();
  if (primary === "zh") return null;
  const name = Object.hasOwn(LANGUAGE_NAMES, primary) ? LANGUAGE_NAMES[primary] : language;
  return `语音识别目前只听得懂${name}：按住说和语音通话请说${name}，说中文请直接打字。`;
}
