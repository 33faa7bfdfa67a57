import { useState } from "react";
import type { DictationState, PushToTalk } from "../usePushToTalk";
import { SPEECH_NOTE_ID } from "./InputFoot";

const MIC_LABELS: Record<DictationState, [string, string]> = {
  idle: ["🎤 按住说", "按住说话（松手自动转成文字草稿）"],
  recording: ["● 松手结束", "松手结束并转写"],
  recognizing: ["…识别中", "识别中…"],
};

/** The microphone button, held to talk, with its tip. */
export function MicButton({ dictation, hasSession, speechNote }: { dictation: PushToTalk; hasSession: boolean; speechNote: string | null }) {
  // the tip shows while the pointer is over the button, until it is let go
  const [tip, setTip] = useState<"shown" | "gone">("gone");
  const voice = dictation.state;
  const [micLabel, micTip] = MIC_LABELS[voice];
  return (
    <span className="iv-micwrap">
      <button
        type="button"
        className={`iv-mic ${voice}`}
        data-testid="iv-mic"
        disabled={!hasSession}
        aria-describedby={speechNote ? `iv-mic-tip ${SPEECH_NOTE_ID}` : "iv-mic-tip"}
        onPointerEnter={() => setTip("shown")}
        onPointerDown={() => void dictation.press()}
        onPointerUp={() => {
          setTip("gone");
          dictation.release();
        }}
        onPointerLeave={() => {
          setTip("gone");
          dictation.leave();
        }}
      >
        {micLabel}
      </button>
      <span className="iv-mic-tip" id="iv-mic-tip" role="tooltip" data-testid="iv-mic-tip" hidden={tip === "gone"}>
        {micTip}
      </span>
    </span>
  );
}
