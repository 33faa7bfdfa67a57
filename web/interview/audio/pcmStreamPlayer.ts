import { playSpeech } from "./audioContext";
import { base64ToBytes } from "./pcm";

export type PlayerEnd = "" | "completed" | "cancelled";

/** Encoded bytes that never decode are dropped once they pass this size. */
const LEFTOVER_LIMIT = 262144;
/** Lead before the first buffer, so decoded pieces join without gaps. */
const LEAD_SECONDS = 0.06;

export interface PlayerOptions {
  makeSource?: (ctx: BaseAudioContext) => AudioBufferSourceNode;
  decodeFn?: (bytes: ArrayBuffer) => Promise<AudioBuffer>;
}

/** Streamed speech scheduled back to back on the audio clock. */
export class PcmStreamPlayer {
  readonly ctx: BaseAudioContext;
  private readonly makeSource: (ctx: BaseAudioContext) => AudioBufferSourceNode;
  private readonly decodeFn: (bytes: ArrayBuffer) => Promise<AudioBuffer>;
  private leftover = new Uint8Array(0);
  private sources: AudioBufferSourceNode[] = [];
  private lastSrc: AudioBufferSourceNode | undefined;
  private queue: Promise<void> = Promise.resolve();
  private startAt = -1;
  private nextAt = -1;
  ended: PlayerEnd = "";
  readonly done: Promise<PlayerEnd>;
  private resolveDone: (end: PlayerEnd) => void = () => undefined;

  constructor(ctx: BaseAudioContext, options: PlayerOptions = {}) {
    this.ctx = ctx;
    this.makeSource = options.makeSource ?? ((c) => c.createBufferSource());
    this.decodeFn = options.decodeFn ?? ((bytes) => ctx.decodeAudioData(bytes));
    this.done = new Promise((resolve) => {
      this.resolveDone = resolve;
    });
  }

  get started(): boolean {
    return this.startAt >= 0;
  }

  hasStarted(): boolean {
    return this.started;
  }

  get scheduledMs(): number {
    return this.started ? Math.round((this.nextAt - this.startAt) * 1000) : 0;
  }

  get playedMs(): number {
    return this.started ? Math.max(0, Math.round((this.ctx.currentTime - this.startAt) * 1000)) : 0;
  }

  pushBase64(b64: string): Promise<void> {
    if (this.ended || !b64) return Promise.resolve();
    return this.push(base64ToBytes(b64));
  }

  /** Pushes decode one after another, so pieces are scheduled in arrival order and never twice. */
  push(bytes: Uint8Array): Promise<void> {
    if (this.ended || bytes.length === 0) return Promise.resolve();
    this.queue = this.queue.then(() => this.decodeAndSchedule(bytes));
    return this.queue;
  }

  private async decodeAndSchedule(bytes: Uint8Array): Promise<void> {
    if (this.ended) return;
    const whole = new Uint8Array(this.leftover.length + bytes.length);
    whole.set(this.leftover);
    whole.set(bytes, this.leftover.length);
    this.leftover = whole;
    try {
      const buffer = await this.decodeFn(whole.slice().buffer);
      this.leftover = new Uint8Array(0);
      this.schedule(buffer);
    } catch {
      if (whole.length > LEFTOVER_LIMIT) this.leftover = new Uint8Array(0);
    }
  }

  pushPcmBase64(b64: string, rate = 48000): void {
    if (this.ended || !b64) return;
    const bytes = base64ToBytes(b64);
    const count = Math.floor(bytes.length / 2);
    if (count === 0) return;
    const view = new DataView(bytes.buffer, bytes.byteOffset, count * 2);
    const buffer = this.ctx.createBuffer(1, count, rate);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < count; i++) channel[i] = view.getInt16(i * 2, true) / 32768;
    this.schedule(buffer);
  }

  schedule(buffer: AudioBuffer): void {
    if (this.ended) return;
    if (!this.started) {
      this.startAt = this.nextAt = this.ctx.currentTime + LEAD_SECONDS;
      const ctx = this.ctx as Partial<AudioContext>;
      if (this.ctx.currentTime > 0 && typeof ctx.resume === "function") void ctx.resume.call(this.ctx).catch(() => undefined);
    }
    const source = this.makeSource(this.ctx);
    source.buffer = buffer;
    playSpeech(this.ctx, source);
    source.onended = () => {
      if (source === this.lastSrc && !this.ended) this.settle("completed");
    };
    source.start(this.nextAt);
    this.nextAt += buffer.duration;
    this.sources.push(source);
    this.lastSrc = source;
  }

  finish(): Promise<void> {
    this.queue = this.queue.then(() => this.finishNow());
    return this.queue;
  }

  private async finishNow(): Promise<void> {
    if (this.ended) return;
    const rest = this.leftover;
    this.leftover = new Uint8Array(0);
    if (rest.length > 0) {
      try {
        this.schedule(await this.decodeFn(rest.slice().buffer));
      } catch {
        // an undecodable tail is dropped
      }
    }
    if (!this.started) this.settle("completed");
  }

  cancel(): void {
    if (this.ended) return;
    this.settle("cancelled");
    for (const source of this.sources) {
      source.onended = null;
      try {
        source.stop();
      } catch {
        // never started or already stopped
      }
    }
    this.sources = [];
    this.lastSrc = undefined;
    this.leftover = new Uint8Array(0);
  }

  private settle(end: "completed" | "cancelled"): void {
    if (this.ended) return;
    this.ended = end;
    this.resolveDone(end);
  }
}
