// A failure as every tab shows it: the sentence of what is missing and what
// to do next, and underneath, as the detail, the tab's own text holding the
// raw error (the error text itself when the tab gives none).
import type { ReactNode } from "react";
import { explainFailure, type FailureContext } from "./explain";

export interface FailureExplainedProps {
  text: string;
  context: FailureContext;
  children?: ReactNode;
}

export function FailureExplained({ text, context, children }: FailureExplainedProps) {
  return (
    <>
      <span className="orvd-failure-say" data-testid="failure-say">
        {explainFailure(text, context)}
      </span>
      <span className="orvd-failure-detail" data-testid="failure-detail">
        {children ?? text}
      </span>
    </>
  );
}
