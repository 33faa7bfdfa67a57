import type { ReactNode } from "react";

/** A failure of a voice channel, until 知道了 dismisses it. */
export function AlertBar({ children, onDismiss, testId }: { children: ReactNode; onDismiss: () => void; testId?: string }) {
  return (
    <div className="iv-phonebar iv-alert iv-alert-err" role="alert" data-testid={testId}>
      <span>{children}</span>
      <button type="button" className="iv-btn" onClick={onDismiss}>
        知道了
      </button>
    </div>
  );
}
