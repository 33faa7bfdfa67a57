// An audio context on a clock the test moves. Decoding turns N bytes into a
// buffer of N milliseconds; bytes that begin with "?" do not decode.

export class FakeBuffer {
  constructor(
    readonly duration: number,
    readonly data = new Float32Array(0),
  ) {}
  getChannelData() {
    return this.data;
  }
}

export class FakeSource {
  buffer: FakeBuffer | null = null;
  onended: (() => void) | null = null;
  startedAt = -1;
  stopped = false;
  private readonly endListeners: (() => void)[] = [];
  constructor(private readonly ctx: FakeAudioContext) {}
  connect() {}
  disconnect() {}
  addEventListener(type: string, listener: () => void) {
    if (type === "ended") this.endListeners.push(listener);
  }
  start(when = 0) {
    this.startedAt = Math.max(when, this.ctx.currentTime);
    this.ctx.sources.push(this);
  }
  stop() {
    if (this.stopped) return;
    this.end();
  }
  /** @internal it has played out or was stopped */
  end() {
    this.stopped = true;
    this.onended?.();
    for (const listener of this.endListeners.splice(0)) listener();
  }
  get endsAt() {
    return this.startedAt + (this.buffer?.duration ?? 0);
  }
}

export class FakeAudioContext {
  currentTime = 0;
  state = "running";
  destination = {};
  sources: FakeSource[] = [];
  createBufferSource() {
    return new FakeSource(this) as unknown as AudioBufferSourceNode;
  }
  createBuffer(_channels: number, length: number, rate: number) {
    return new FakeBuffer(length / rate, new Float32Array(length));
  }
  decodeAudioData(bytes: ArrayBuffer): Promise<FakeBuffer> {
    const view = new Uint8Array(bytes);
    if (view.length === 0 || view[0] === 63) return Promise.reject(new Error("undecodable"));
    return Promise.resolve(new FakeBuffer(view.length / 1000));
  }
  resume() {
    this.state = "running";
    return Promise.resolve();
  }
  suspend() {
    this.state = "suspended";
    return Promise.resolve();
  }
  close() {
    return Promise.resolve();
  }
  /** Moves the clock; sources that have played out end, in order. */
  advance(seconds: number) {
    this.currentTime += seconds;
    for (const s of [...this.sources]) {
      if (!s.stopped && s.startedAt >= 0 && s.endsAt <= this.currentTime) s.end();
    }
  }
}

/** Base64 of `ms` bytes, a clip of that many milliseconds for the fake decoder. */
export function clipOfMs(ms: number): string {
  return btoa("a".repeat(ms));
}
