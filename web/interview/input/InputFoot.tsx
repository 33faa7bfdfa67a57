/** The element that says which language speech is heard in, for what offers the microphone to point at. */
export const SPEECH_NOTE_ID = "iv-speech-language";

/** Under the input row: which language speech is heard in, and why sending is not possible. */
export function InputFoot({ speechNote, reason }: { speechNote: string | null; reason: string }) {
  if (!speechNote && !reason) return null;
  return (
    <div className="iv-inputfoot">
      {speechNote ? (
        <span className="iv-speech-language" id={SPEECH_NOTE_ID} data-testid="iv-speech-language">
          {speechNote}
        </span>
      ) : null}
      {reason ? (
        <div className="iv-send-reason" data-testid="iv-send-reason">
          {reason}
        </div>
      ) : null}
    </div>
  );
}
