import type { CompanionView } from "../useVoiceChannels";

interface CompanionBarProps {
  companion: CompanionView;
  testId: string;
  liveTestId: string;
  live: string;
  hangUp: string;
}

/** A running companion: that it runs, its last line and its hang-up. */
export function CompanionBar({ companion, testId, liveTestId, live, hangUp }: CompanionBarProps) {
  return (
    <div className="iv-phonebar" data-testid={testId}>
      <span data-testid={liveTestId}>{live}</span>
      {companion.line ? <span className="iv-note">{companion.line}</span> : null}
      <button type="button" className="iv-btn" onClick={companion.hangUp}>
        {hangUp}
      </button>
    </div>
  );
}
