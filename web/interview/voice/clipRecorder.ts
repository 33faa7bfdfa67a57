// Push-to-talk by recording a whole clip and uploading it.
import { IviError } from "../../lib/interview/errors";
import { asRuntimeError, openDictationMicrophone } from "./microphone";
import type { DictationRecorder } from "./recorder";

/** A clip this small holds no speech worth sending. */
export const MIN_CLIP_BYTES = 4096;
const TRANSCRIBE_LIMIT_MS = 20000;

function recordingType(): string | undefined {
  const supported = (t: string) => typeof MediaRecorder.isTypeSupported === "function" && MediaRecorder.isTypeSupported(t);
  if (supported("audio/webm;codecs=opus")) return "audio/webm;codecs=opus";
  if (supported("audio/webm")) return "audio/webm";
  return undefined;
}

interface Take {
  stream: MediaStream;
  recorder: MediaRecorder;
  pieces: Blob[];
  cancelled: boolean;
  stopped: Promise<void>;
  failed: Promise<void>;
}

export class ClipRecorder implements DictationRecorder {
  private take: Take | undefined;

  constructor(private readonly upload: (clip: Blob) => Promise<string>) {}

  get recording(): boolean {
    return this.take !== undefined;
  }

  async start(): Promise<void> {
    if (this.take) return;
    const stream = await openDictationMicrophone();
    let recorder: MediaRecorder;
    try {
      const type = recordingType();
      recorder = type ? new MediaRecorder(stream, { mimeType: type }) : new MediaRecorder(stream);
    } catch (err) {
      stream.getTracks().forEach((t) => t.stop());
      throw asRuntimeError(err, "录音器初始化失败：");
    }
    const pieces: Blob[] = [];
    recorder.ondataavailable = (e) => {
      if (e.data && e.data.size > 0) pieces.push(e.data);
    };
    const stopped = new Promise<void>((resolve) => recorder.addEventListener("stop", () => resolve(), { once: true }));
    const failed = new Promise<void>((resolve) => recorder.addEventListener("error", () => resolve(), { once: true }));
    this.take = { stream, recorder, pieces, cancelled: false, stopped, failed };
    recorder.start();
  }

  stopAndTranscribe(): Promise<string> {
    const take = this.take;
    if (!take) return Promise.reject(new IviError("runtime", "没有进行中的录音"));
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new IviError("runtime", "识别超时（20 秒无结果）——直接打字也完全可以")), TRANSCRIBE_LIMIT_MS);
    });
    const failure = take.failed.then(() => {
      throw new IviError("runtime", "录音出错了——直接打字也完全可以");
    });
    const transcribed = take.stopped.then(async () => {
      this.finish(take);
      const clip = new Blob(take.pieces, { type: take.recorder.mimeType || "audio/webm" });
      if (take.cancelled || clip.size < MIN_CLIP_BYTES) return "";
      try {
        return await this.upload(clip);
      } catch (err) {
        throw asRuntimeError(err);
      }
    });
    stopRecorder(take.recorder);
    return Promise.race([transcribed, failure, timeout]).finally(() => {
      clearTimeout(timer);
      this.finish(take);
    });
  }

  cancel(): void {
    const take = this.take;
    if (!take) return;
    take.cancelled = true;
    stopRecorder(take.recorder);
    this.finish(take);
  }

  dispose(): void {
    this.cancel();
  }

  /** Recording ends and the microphone is released. */
  private finish(take: Take): void {
    if (this.take === take) this.take = undefined;
    take.stream.getTracks().forEach((t) => t.stop());
  }
}

function stopRecorder(recorder: MediaRecorder): void {
  try {
    if (recorder.state !== "inactive") recorder.stop();
  } catch {
    // already stopped
  }
}
