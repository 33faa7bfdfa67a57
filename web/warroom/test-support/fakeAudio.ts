import { musicEnvironment, type MusicEnvironment } from "../music/engine";

// A stand-in for the Web Audio context: nodes record their connections,
// parameter automation and start/stop times; the clock and the resume
// promise are the test's to move.

export interface ParamEvent {
  type: string;
  value: number;
  time: number;
}

export class FakeParam {
  events: ParamEvent[] = [];
  constructor(public value = 0) {}
  setValueAtTime(value: number, time: number) {
    this.events.push({ type: "set", value, time });
    this.value = value;
    return this;
  }
  linearRampToValueAtTime(value: number, time: number) {
    this.events.push({ type: "linear", value, time });
    return this;
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.events.push({ type: "exp", value, time });
    return this;
  }
  setTargetAtTime(value: number, time: number) {
    this.events.push({ type: "target", value, time });
    return this;
  }
  cancelScheduledValues(time: number) {
    this.events.push({ type: "cancel", value: Number.NaN, time });
    return this;
  }
}

export class FakeNode {
  outputs = new Set<FakeNode>();
  disconnected = false;
  type = "";
  constructor(readonly kind: string) {}
  connect(target: FakeNode) {
    this.outputs.add(target);
    this.disconnected = false;
    return target;
  }
  disconnect() {
    this.outputs.clear();
    this.disconnected = true;
  }
}

export class FakeSource extends FakeNode {
  startAt: number | undefined;
  stopAt: number | undefined;
  onended: (() => void) | null = null;
  frequency = new FakeParam(440);
  detune = new FakeParam(0);
  buffer: unknown = null;
  loop = false;
  start(at = 0) {
    this.startAt = at;
  }
  stop(at = 0) {
    this.stopAt = at;
  }
  end() {
    this.onended?.();
  }
}

export class FakeGain extends FakeNode {
  gain = new FakeParam(1);
}

export class FakeFilter extends FakeNode {
  frequency = new FakeParam(350);
  Q = new FakeParam(1);
}

export class FakeDelay extends FakeNode {
  delayTime = new FakeParam(0);
  constructor(readonly maxDelay: number) {
    super("delay");
  }
}

export class FakeAudioContext {
  currentTime = 0;
  sampleRate = 8000;
  state: "suspended" | "running" | "closed";
  destination = new FakeNode("destination");
  nodes: FakeNode[] = [];
  resumeCalls = 0;
  /** resumes waiting for `allowResume` */
  private pending: (() => void)[] = [];

  constructor(
    state: "suspended" | "running" = "running",
    private readonly autoResume = true,
  ) {
    this.state = state;
  }

  private add<T extends FakeNode>(node: T): T {
    this.nodes.push(node);
    return node;
  }

  createGain() {
    return this.add(new FakeGain("gain"));
  }
  createOscillator() {
    return this.add(new FakeSource("oscillator"));
  }
  createBufferSource() {
    return this.add(new FakeSource("buffer"));
  }
  createBiquadFilter() {
    return this.add(new FakeFilter("filter"));
  }
  createDelay(max: number) {
    return this.add(new FakeDelay(max));
  }
  createBuffer(channels: number, length: number, sampleRate: number) {
    const data = new Float32Array(length);
    return { numberOfChannels: channels, length, sampleRate, getChannelData: () => data };
  }

  resume(): Promise<void> {
    this.resumeCalls += 1;
    if (this.autoResume) {
      if (this.state === "suspended") this.state = "running";
      return Promise.resolve();
    }
    return new Promise((resolve) => this.pending.push(resolve));
  }

  /** Lets the waiting resumes through. */
  allowResume() {
    if (this.state === "suspended") this.state = "running";
    for (const resolve of this.pending.splice(0)) resolve();
  }

  close(): Promise<void> {
    this.state = "closed";
    return Promise.resolve();
  }

  sources(kind: "oscillator" | "buffer" = "oscillator") {
    return this.nodes.filter((n): n is FakeSource => n.kind === kind);
  }
}

/** An engine environment on the (possibly faked) global timers that hands out fake contexts and keeps them in `made`. */
export function fakeMusicEnvironment(made: FakeAudioContext[], make: () => FakeAudioContext = () => new FakeAudioContext(), random: () => number = () => 0.5): MusicEnvironment {
  return musicEnvironment(() => {
    const ctx = make();
    made.push(ctx);
    return ctx as unknown as AudioContext;
  }, random);
}
