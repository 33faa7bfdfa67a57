import type { SessionError } from "../session/sessionState";
import { SessionFailure } from "../SessionFailure";
import type { PushToTalk } from "../usePushToTalk";

interface InputNotesProps {
  error: SessionError | null;
  notice: string | null;
  onDismissNotice: () => void;
  onRetry: () => void;
  dictation: PushToTalk;
}

/** Over the input row: the session's failure or notice, what the microphone hears so far, and why it heard nothing. */
export function InputNotes({ error, notice, onDismissNotice, onRetry, dictation }: InputNotesProps) {
  return (
    <>
      {error ? (
        <SessionFailure error={error} onRetry={onRetry} />
      ) : notice ? (
        <div className="iv-alert iv-alert-note" role="status">
          <span>{notice}</span>
          <button type="button" className="iv-btn" onClick={onDismissNotice}>
            知道了
          </button>
        </div>
      ) : null}
      {dictation.state === "recording" && dictation.partial ? (
        <div className="iv-voice-note" data-testid="iv-voice-partial">
          正在听：{dictation.partial}
        </div>
      ) : null}
      {dictation.error ? (
        <div className="iv-voice-note iv-voice-error" data-testid="iv-voice-error">
          <span>{dictation.error}</span>
          <button type="button" className="iv-btn" onClick={dictation.dismissError}>
            知道了
          </button>
        </div>
      ) : null}
    </>
  );
}
