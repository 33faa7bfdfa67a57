// Push-to-talk over streaming recognition: microphone buffers go to the
// recognition stream while the button is held.
import { errorText } from "../../bridge/errors";
import { openAsrStream, type AsrBridge, type AsrStreamSession } from "../streams/asrStream";
import { IviError } from "../../lib/interview/errors";
import { connectMicGraph, SILENCE_RMS, type MicGraph } from "../audio/micCapture";
import { rms } from "../audio/pcm";
import { openDictationMicrophone } from "./microphone";
import type { DictationRecorder } from "./recorder";

/** Half a second at 16 kHz; anything shorter is no utterance. */
export const MIN_STREAMED_SAMPLES = 8000;
const STOP_LIMIT_MS = 8000;

export const CHANNEL_UNAVAILABLE = "流式识别通道不可用：";
export const STREAM_SILENT_TEXT = "麦克风在采集但没有声音——检查系统音量/麦克风开关（Windows 设置→隐私→麦克风），或应用被静音";

export class StreamingRecorder implements DictationRecorder {
  onPartial: ((text: string) => void) | undefined;
  private session: AsrStreamSession | undefined;
  private graph: MicGraph | undefined;
  private live = false;
  private cancelled = false;
  private samples = 0;
  private loudest = 0;
  /** Advanced by every cancel, so a start still opening its stream knows it was given up. */
  private attempt = 0;

  constructor(private readonly bridge: AsrBridge) {}

  get recording(): boolean {
    return this.live;
  }

  async start(): Promise<void> {
    if (this.live) return;
    const attempt = ++this.attempt;
    const given = () => attempt !== this.attempt;
    this.cancelled = false;
    this.samples = 0;
    this.loudest = 0;
    let session: AsrStreamSession;
    try {
      session = await openAsrStream(this.bridge, { onPartial: (text) => this.onPartial?.(text) });
    } catch (err) {
      throw new IviError("runtime", `${CHANNEL_UNAVAILABLE}${errorText(err)}`);
    }
    if (given()) {
      // the press ended while the stream was opening
      session.close();
      return;
    }
    let stream: MediaStream;
    try {
      stream = await openDictationMicrophone();
    } catch (err) {
      session.close();
      throw err;
    }
    if (given()) {
      session.close();
      stream.getTracks().forEach((t) => t.stop());
      return;
    }
    try {
      this.graph = connectMicGraph(stream, (buffer) => {
        if (!this.live) return;
        this.samples += buffer.length;
        this.loudest = Math.max(this.loudest, rms(buffer));
        session.pushFrame(buffer);
      });
    } catch {
      session.close();
      stream.getTracks().forEach((t) => t.stop());
      throw new IviError("runtime", "AudioContext 不可用——回退整段识别");
    }
    this.session = session;
    this.live = true;
  }

  async stopAndTranscribe(): Promise<string> {
    const session = this.session;
    if (!session || !this.live) throw new IviError("runtime", "没有进行中的录音");
    this.live = false;
    this.teardown();
    this.session = undefined;
    if (this.cancelled || this.samples < MIN_STREAMED_SAMPLES) {
      session.close();
      return "";
    }
    if (this.loudest < SILENCE_RMS) {
      session.close();
      throw new IviError("denied", STREAM_SILENT_TEXT);
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new IviError("runtime", "识别超时（8 秒无结果）——直接打字也完全可以")), STOP_LIMIT_MS);
    });
    const stopped = session.stop().catch((err) => {
      throw new IviError("runtime", `流式识别失败：${errorText(err)}`);
    });
    try {
      return await Promise.race([stopped, timeout]);
    } finally {
      clearTimeout(timer);
      session.close();
    }
  }

  cancel(): void {
    this.attempt += 1;
    this.cancelled = true;
    this.live = false;
    this.session?.close();
    this.session = undefined;
    this.teardown();
  }

  dispose(): void {
    this.cancel();
  }

  private teardown(): void {
    this.graph?.teardown();
    this.graph = undefined;
  }
}
