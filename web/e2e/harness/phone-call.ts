// Runs the hands-free call on the real voice-activity detector and the
// microphone (a fake one in the checks), with the desktop bridge over
// whatever shell the page has, while a long clip stands for the avatar's
// speech: checks read the call's states, what stopped the speech, and what
// the recognition was sent.
import { createNativeBridge } from "../../bridge/nativeBridge";
import { invokeCommand } from "../../bridge/deskhost";
import { playClipBase64, type ClipPlayback } from "../../interview/audio/audioContext";
import { ivTranscribeClip } from "../../interview/voice/clip";
import type { CallState } from "../../interview/channels";
import { startPhoneCall } from "../../interview/call/phoneCall";

interface Report {
  states: CallState[];
  submitted: string[];
  /** ms into the avatar's clip when the call stopped it, or null */
  stoppedSpeechAtMs: number | null;
  error?: string;
}

const report: Report = { states: [], submitted: [], stoppedSpeechAtMs: null };
const bridge = createNativeBridge(invokeCommand);
let speech: { clip: ClipPlayback; startedAt: number } | null = null;

async function begin(): Promise<void> {
  const call = await startPhoneCall({
    bridge,
    transcribe: (clip) => ivTranscribeClip(bridge, clip),
    submit: (text) => report.submitted.push(text),
    onPartial: () => undefined,
    onState: (state) => report.states.push(state),
    stopSpeaking: () => {
      if (!speech) return;
      report.stoppedSpeechAtMs = Math.round(performance.now() - speech.startedAt);
      speech.clip.cancel();
      speech = null;
    },
  });
  const api = {
    /** the avatar starts speaking a clip (base64 WAV); resolves to its length */
    async speak(b64: string): Promise<number> {
      const clip = await playClipBase64(b64);
      if (!clip) throw new Error("clip did not play");
      speech = { clip, startedAt: performance.now() };
      call.markSpeaking();
      void clip.done.then(() => call.markSpeakingDone());
      return clip.durationMs;
    },
    hangUp: () => call.stop(),
    report,
  };
  (window as unknown as { __call: typeof api }).__call = api;
}

begin().catch((err: unknown) => {
  report.error = err instanceof Error ? err.message : String(err);
  (window as unknown as { __call: { report: Report } }).__call = { report };
});
