// A failed step of the interview as the input bar shows it: one sentence of
// what happened and what to do, the raw text behind 详情, and the one action
// that can work: the step again, or, once the service no longer holds the
// interview, a new one.
import { FailureShown } from "../lib/failure/FailureExplained";
import { explainFailure, type FailureContext } from "../lib/failure/explain";
import { codeOfKind } from "../lib/interview/errors";
import { ROAD } from "../lib/interview/road";
import { SAVE_RETRY_LABEL, type SessionError } from "./session/sessionState";
import { errorKindText, GONE, isSaidKind } from "./vocabulary";

/** An error's message without a leading code such as "runtime: ". */
const withoutCode = (message: string) => message.replace(/^[A-Za-z_]+:\s*/, "");

function failureContext(error: SessionError): FailureContext {
  return {
    asked: "需求访谈",
    identity: "optional",
    runtime: ROAD === "fetch" ? "mock" : "deskhost",
    ...(error.gone ? { notFound: `${GONE}：点「开始新访谈」重新开一场。` } : {}),
  };
}

/** The words a service's reply carries for a person (its `error` or `message`, or a text `detail`), or the text itself when it is no JSON reply. */
function serviceWords(detail: string): string {
  const body = detail.replace(/^HTTP \d{3} /, "");
  if (!body.startsWith("{")) return detail;
  try {
    const reply: unknown = JSON.parse(body);
    if (typeof reply !== "object" || reply === null) return "";
    const { error, message, detail: inner } = reply as Record<string, unknown>;
    const words = [error, message, inner].find((w) => typeof w === "string" && w.trim() !== "");
    return typeof words === "string" ? words : "";
  } catch {
    return detail;
  }
}

/** The sentence, and the raw text when the sentence does not carry it whole. */
export function failureSaid(error: SessionError): { say: string; raw?: string } {
  // a failed save says so itself: nothing of the interview failed
  if (error.scope === "save") return { say: error.message };
  const detail = withoutCode(error.message);
  const raw = `${codeOfKind(error.kind)}: ${detail}`;
  if (error.gone || !isSaidKind(error.kind)) return { say: explainFailure(raw, failureContext(error)), raw };
  const words = serviceWords(detail);
  const say = `${errorKindText(error.kind, words)}——可以重试，也可以直接重新打字。`;
  return words === detail ? { say } : { say, raw };
}

/** What the alert's button offers: a new interview once this one is gone, else the step again. */
export function actionLabel(error: SessionError): string {
  if (error.gone) return "开始新访谈";
  if (error.scope === "save") return SAVE_RETRY_LABEL;
  return error.kind === "conflict" ? "重发这句" : "重试";
}

export function SessionFailure({ error, onRetry }: { error: SessionError; onRetry: () => void }) {
  const { say, raw } = failureSaid(error);
  return (
    <div className="iv-alert iv-alert-err" role="alert">
      <div className="iv-alert-text">
        <FailureShown say={say} detail={raw} />
      </div>
      <button type="button" className="iv-btn" data-testid="iv-error-action" onClick={onRetry}>
        {actionLabel(error)}
      </button>
    </div>
  );
}
