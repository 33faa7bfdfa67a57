// Plays a track's steps on an audio context: the master bus with its echo,
// and one short-lived oscillator/filter/gain chain per note that stops and
// disconnects itself. Works the same on a live and on an offline context.
import { buildEcho } from "../../lib/audio/echo";
import { chordAt, degreeNote, noteHz, stepSeconds, voicesAt, type Voice } from "./score";
import type { WarTrack } from "./tracks";

const FLOOR = 0.0001;

export interface MusicBus {
  ctx: BaseAudioContext;
  master: GainNode;
  /** the echo's input; its wet signal returns into the master */
  echo: GainNode;
  /** the nodes of the bus itself, for disconnecting */
  nodes: AudioNode[];
}

/** Master gain at `volume` into the output, and the echo: 0.42 s delay, feedback 0.34, wet 0.35. */
export function buildBus(ctx: BaseAudioContext, volume: number): MusicBus {
  const master = ctx.createGain();
  master.gain.value = volume;
  master.connect(ctx.destination);
  const echo = buildEcho(ctx, master, { delaySeconds: 0.42, maxDelaySeconds: 1.2, feedback: 0.34, wet: 0.35 });
  return { ctx, master, echo: echo.send, nodes: [master, ...echo.nodes] };
}

/** 1.2 s of uniform noise, made once per context. */
export function noiseBuffer(ctx: BaseAudioContext, random: () => number = Math.random): AudioBuffer {
  const buffer = ctx.createBuffer(1, Math.round(1.2 * ctx.sampleRate), ctx.sampleRate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < data.length; i++) data[i] = random() * 2 - 1;
  return buffer;
}

/** The quiet band of noise under a track; answers its stop. */
export function startNoiseBed(bus: MusicBus, noise: AudioBuffer): () => void {
  const { ctx } = bus;
  const source = ctx.createBufferSource();
  source.buffer = noise;
  source.loop = true;
  const band = ctx.createBiquadFilter();
  band.type = "bandpass";
  band.frequency.value = 5200;
  band.Q.value = 0.5;
  const gain = ctx.createGain();
  gain.gain.value = 0.018;
  source.connect(band);
  band.connect(gain);
  gain.connect(bus.master);
  source.start();
  return () => {
    try {
      source.stop();
    } catch {
      // already stopped
    }
    for (const node of [source, band, gain]) node.disconnect();
  };
}

export class Sequencer {
  step = 0;
  nextTime: number;
  /** When the last note scheduled so far has rung out. */
  ringsUntil = 0;
  private noise: AudioBuffer | undefined;

  constructor(
    private readonly bus: MusicBus,
    readonly track: WarTrack,
    startAt: number,
    private readonly getNoise: () => AudioBuffer,
    private readonly random: () => number = Math.random,
  ) {
    this.nextTime = startAt;
  }

  /** Schedules every step that starts before `horizon`; answers how many. */
  fillUntil(horizon: number): number {
    let count = 0;
    while (this.nextTime < horizon) {
      this.playStep(this.step, this.nextTime);
      this.step += 1;
      this.nextTime += stepSeconds(this.track);
      count += 1;
    }
    return count;
  }

  private playStep(s: number, at: number): void {
    const chord = chordAt(this.track, s);
    for (const voice of voicesAt(this.track, s)) this.play(voice, chord, s, at);
  }

  private play(v: Voice, chord: readonly number[], s: number, at: number): void {
    const t = this.track;
    switch (v.voice) {
      case "pad":
        return this.pad(chord, at, v.length);
      case "arp": {
        const a = t.arp[Math.floor(this.random() * t.arp.length)];
        const degree = chord[a % chord.length] + 7;
        return this.tone(t.leadWave, noteHz(degreeNote(t, degree)), 0.12 * t.arpLevel, at, v.length, 0.05, true);
      }
      case "pluck": {
        let degree = chord[Math.floor(s / 2) % chord.length];
        if (this.random() < 0.3) degree += 2;
        return this.tone("triangle", noteHz(degreeNote(t, degree + 7)), 0.16 * t.arpLevel, at, 0.7, 0.05, true);
      }
      case "bass":
        return this.bass(noteHz(degreeNote(t, v.degree)), at, v.length);
      case "kick":
        return this.kick(v.strength, at);
      case "hat":
        return this.noiseHit("highpass", 8000, undefined, 0.12 * t.drumLevel, at, 0.05, 0.06);
      case "snare":
        return this.noiseHit("bandpass", 1800, 0.8, 0.2 * t.drumLevel, at, 0.16, 0.18);
    }
  }

  /** Disconnects a note's chain once its source has stopped. */
  private cleanup(source: AudioScheduledSourceNode, chain: AudioNode[], end: number): void {
    this.ringsUntil = Math.max(this.ringsUntil, end);
    source.onended = () => {
      for (const node of chain) node.disconnect();
    };
  }

  private decay(level: number, at: number, end: number): GainNode {
    const gain = this.bus.ctx.createGain();
    gain.gain.setValueAtTime(level, at);
    gain.gain.exponentialRampToValueAtTime(FLOOR, end);
    return gain;
  }

  private pad(chord: readonly number[], at: number, length: number): void {
    const { ctx, master, echo } = this.bus;
    const gain = ctx.createGain();
    gain.gain.setValueAtTime(0, at);
    gain.gain.linearRampToValueAtTime(0.16 * this.track.padLevel, at + 0.35 * length);
    gain.gain.linearRampToValueAtTime(FLOOR, at + length);
    const filter = ctx.createBiquadFilter();
    filter.type = "lowpass";
    filter.frequency.value = 900;
    filter.Q.value = 0.6;
    gain.connect(filter);
    filter.connect(master);
    filter.connect(echo);
    const oscillators: OscillatorNode[] = [];
    for (const degree of chord) {
      for (const detune of [-6, 6]) {
        const osc = ctx.createOscillator();
        osc.type = "sawtooth";
        osc.frequency.value = noteHz(degreeNote(this.track, degree));
        osc.detune.value = detune;
        osc.connect(gain);
        osc.start(at);
        osc.stop(at + length + 0.1);
        oscillators.push(osc);
      }
    }
    // the last oscillator to end takes the shared gain and filter with it
    oscillators.forEach((osc, i) => this.cleanup(osc, i === oscillators.length - 1 ? [osc, gain, filter] : [osc], at + length + 0.1));
  }

  private tone(type: OscillatorType, hz: number, level: number, at: number, length: number, tail: number, echoed: boolean): void {
    const { ctx, master, echo } = this.bus;
    const osc = ctx.createOscillator();
    osc.type = type;
    osc.frequency.value = hz;
    const gain = this.decay(level, at, at + length);
    osc.connect(gain);
    gain.connect(master);
    if (echoed) gain.connect(echo);
    osc.start(at);
    osc.stop(at + length + tail);
    this.cleanup(osc, [osc, gain], at + length + tail);
  }

  private bass(hz: number, at: number, length: number): void {
    const { ctx, master } = this.bus;
    const osc = ctx.createOscillator();
    osc.type = "sawtooth";
    osc.frequency.value = hz;
    const filter = ctx.createBiquadFilter();
    filter.type = "lowpass";
    filter.frequency.value = 320;
    filter.Q.value = 2;
    const gain = this.decay(0.2 * this.track.bassLevel, at, at + length);
    osc.connect(filter);
    filter.connect(gain);
    gain.connect(master);
    osc.start(at);
    osc.stop(at + length + 0.05);
    this.cleanup(osc, [osc, filter, gain], at + length + 0.05);
  }

  private kick(strength: number, at: number): void {
    const { ctx, master } = this.bus;
    const osc = ctx.createOscillator();
    osc.type = "sine";
    osc.frequency.setValueAtTime(150, at);
    osc.frequency.exponentialRampToValueAtTime(42, at + 0.11);
    const gain = this.decay(0.5 * this.track.drumLevel * strength, at, at + 0.24);
    osc.connect(gain);
    gain.connect(master);
    osc.start(at);
    osc.stop(at + 0.26);
    this.cleanup(osc, [osc, gain], at + 0.26);
  }

  private noiseHit(type: BiquadFilterType, hz: number, q: number | undefined, level: number, at: number, length: number, end: number): void {
    const { ctx, master } = this.bus;
    this.noise ??= this.getNoise();
    const source = ctx.createBufferSource();
    source.buffer = this.noise;
    const filter = ctx.createBiquadFilter();
    filter.type = type;
    filter.frequency.value = hz;
    if (q !== undefined) filter.Q.value = q;
    const gain = this.decay(level, at, at + length);
    source.connect(filter);
    filter.connect(gain);
    gain.connect(master);
    source.start(at);
    source.stop(at + end);
    this.cleanup(source, [source, filter, gain], at + end);
  }
}
