// The hands-free call: a voice-activity detector listens to the microphone,
// each utterance becomes the user's next message, and speaking over the
// avatar stops its speech (barge-in).
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { CallState, PhoneCall, PhoneCallOptions } from "../channels";
import { startVoiceDetector, type DetectorCallbacks, type VoiceDetector } from "../voice/vad";
import { createUtteranceRecognizer } from "../voice/utterances";

export interface PhoneCallDeps {
  startDetector(callbacks: DetectorCallbacks): Promise<VoiceDetector>;
  stopSpeaking(): void;
  onState(state: CallState): void;
}

/** The barge-in state machine over one detector. */
export class CallMachine {
  state: CallState = "idle";
  private detector: VoiceDetector | null = null;
  private starting = false;
  private stopped = false;

  constructor(private readonly deps: PhoneCallDeps) {}

  /** Starts the detector; rejects when it cannot be created or the microphone cannot be opened. */
  async start(callbacks: Omit<DetectorCallbacks, "onSpeechStart"> & { onSpeechStart?: () => void }): Promise<void> {
    if ((this.state !== "idle" && this.state !== "listening") || this.detector || this.starting) return;
    this.stopped = false;
    this.starting = true;
    let detector: VoiceDetector;
    try {
      detector = await this.deps.startDetector({
        ...callbacks,
        onSpeechStart: () => {
          callbacks.onSpeechStart?.();
          this.speechStart();
        },
      });
    } finally {
      this.starting = false;
    }
    // hung up while the detector was being made
    if (this.stopped) return void detector.stop();
    this.detector = detector;
    this.set("listening");
  }

  stop(): void {
    this.stopped = true;
    // releases the microphone; the page keeps the detector's model for the next call
    void this.detector?.stop();
    this.detector = null;
    const wasSpeaking = this.state === "speaking";
    this.set("idle");
    if (wasSpeaking) this.deps.stopSpeaking();
  }

  markSpeaking(): void {
    if (this.state !== "idle" && !this.stopped) this.set("speaking");
  }

  markSpeakingDone(): void {
    if (this.state === "speaking") this.set("listening");
  }

  speechStart(): void {
    if (this.state !== "speaking" || this.stopped) return;
    this.set("interrupting");
    this.deps.stopSpeaking();
    this.set("listening");
  }

  private set(next: CallState): void {
    if (next === this.state) return;
    this.state = next;
    this.deps.onState(next);
  }
}

export interface StartPhoneCallOptions extends PhoneCallOptions {
  /** how the detector is made; the page's own voice detector unless a test says otherwise */
  startDetector?: PhoneCallDeps["startDetector"];
}

/** Resolves once the detector listens. */
export async function startPhoneCall(options: StartPhoneCallOptions): Promise<PhoneCall> {
  const recognizer = createUtteranceRecognizer({
    bridge: options.bridge as NativeBridge | undefined,
    transcribe: options.transcribe,
    submit: options.submit,
    onPartial: options.onPartial,
  });
  const machine = new CallMachine({
    startDetector: options.startDetector ?? startVoiceDetector,
    stopSpeaking: options.stopSpeaking,
    onState: options.onState,
  });
  try {
    await machine.start({
      onSpeechStart: () => recognizer.speechStart(),
      onFrame: (frame) => recognizer.frame(frame),
      onSpeechEnd: (samples) => recognizer.speechEnd(samples),
      onMisfire: () => recognizer.misfire(),
    });
  } catch (err) {
    recognizer.close();
    throw err;
  }
  return {
    stop() {
      machine.stop();
      recognizer.close();
    },
    markSpeaking: () => machine.markSpeaking(),
    markSpeakingDone: () => machine.markSpeakingDone(),
  };
}
