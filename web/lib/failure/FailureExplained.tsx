// A failure as every tab shows it: the one sentence of what is missing and
// what to do next, and behind 详情 the tab's own text holding the raw error
// (the error text itself when the tab gives none), there to read or copy but
// not said a second time.
import { useId, useState, type ReactNode } from "react";
import { explainFailure, type FailureContext } from "./explain";

export interface FailureExplainedProps {
  text: string;
  context: FailureContext;
  children?: ReactNode;
}

export interface FailureShownProps {
  /** The sentence. */
  say: string;
  /** The raw text behind 详情; none when the sentence says it all. */
  detail?: ReactNode;
}

export function FailureShown({ say, detail }: FailureShownProps) {
  const [open, setOpen] = useState(false);
  const id = useId();
  return (
    <>
      <span className="orvd-failure-say" data-testid="failure-say">
        {say}
      </span>
      {detail !== undefined && (
        <span className="orvd-failure-more">
          <button type="button" className="orvd-failure-toggle" data-testid="failure-toggle" aria-expanded={open} aria-controls={id} onClick={() => setOpen(!open)}>
            {open ? "收起详情" : "详情"}
          </button>
          <span id={id} className="orvd-failure-detail" data-testid="failure-detail" hidden={!open}>
            {detail}
          </span>
        </span>
      )}
    </>
  );
}

export function FailureExplained({ text, context, children }: FailureExplainedProps) {
  return <FailureShown say={explainFailure(text, context)} detail={children ?? text} />;
}
