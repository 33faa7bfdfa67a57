// The interview's voice detector on the page's own /vad/ assets: the check
// feeds it a fake microphone and reads what it heard from window.__vad.
import { startVoiceDetector, type VoiceDetector } from "../../interview/voice/vad";

interface VadLog {
  state: "starting" | "listening" | "stopped" | "failed";
  error: string;
  frames: number;
  events: { kind: "start" | "end"; at: number; samples?: number }[];
}

const log: VadLog = { state: "starting", error: "", frames: 0, events: [] };
const view = document.getElementById("log");
const began = performance.now();
const show = () => {
  if (view) view.textContent = JSON.stringify(log, null, 2);
};
let detector: VoiceDetector | undefined;

(window as unknown as { __vad: unknown }).__vad = {
  log,
  async stop() {
    await detector?.stop();
    log.state = "stopped";
    show();
  },
  /** stops the detector and starts a new one, as hanging up and calling again does */
  async again() {
    await detector?.stop();
    detector = undefined;
    await listen();
  },
};

const callbacks = {
  onSpeechStart: () => {
    log.events.push({ kind: "start" as const, at: Math.round(performance.now() - began) });
    show();
  },
  onSpeechEnd: (samples: Float32Array) => {
    log.events.push({ kind: "end" as const, at: Math.round(performance.now() - began), samples: samples.length });
    show();
  },
  onFrame: () => {
    log.frames += 1;
  },
};

function listen(): Promise<void> {
  log.state = "starting";
  return startVoiceDetector(callbacks).then(
    (d) => {
      detector = d;
      log.state = "listening";
      show();
    },
    (err: unknown) => {
      log.state = "failed";
      log.error = String(err instanceof Error ? err.message : err);
      show();
    },
  );
}

void listen();
show();
