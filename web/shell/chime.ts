// The generated start-up chime (about 5.5 s): drone, arpeggio, sparkles and a closing tone.
import { buildEcho } from "../lib/audio/echo";

const ARPEGGIO_HZ = [523.25, 587.33, 659.25, 783.99, 880, 1046.5, 1174.7, 1318.5, 1568];
const CLOSE_AFTER_MS = 5600;

type AudioContextClass = typeof AudioContext;

function audioContextClass(): AudioContextClass | undefined {
  const g = globalThis as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  return g.AudioContext ?? g.webkitAudioContext;
}

/** A short sine note with an exponential decay, into the master and the echo send. */
function blip(ac: AudioContext, at: number, hz: number, gain: number, decay: number, stopAfter: number, outs: AudioNode[]) {
  const osc = ac.createOscillator();
  const env = ac.createGain();
  osc.type = "sine";
  osc.frequency.setValueAtTime(hz, at);
  env.gain.setValueAtTime(gain, at);
  env.gain.exponentialRampToValueAtTime(0.0001, at + decay);
  osc.connect(env);
  for (const out of outs) env.connect(out);
  osc.start(at);
  osc.stop(at + stopAfter);
}

function compose(ac: AudioContext) {
  const t0 = ac.currentTime + 0.05;

  const master = ac.createGain();
  master.gain.setValueAtTime(0.0001, t0);
  master.gain.exponentialRampToValueAtTime(0.22, t0 + 0.5);
  master.gain.setValueAtTime(0.22, t0 + 3.9);
  master.gain.exponentialRampToValueAtTime(0.0001, t0 + 4.9);
  master.connect(ac.destination);

  const { send } = buildEcho(ac, master, { delaySeconds: 0.28, maxDelaySeconds: 1, feedback: 0.3, wet: 0.4 });

  const lowpass = ac.createBiquadFilter();
  lowpass.type = "lowpass";
  lowpass.frequency.setValueAtTime(120, t0);
  lowpass.frequency.exponentialRampToValueAtTime(900, t0 + 3.6);
  lowpass.frequency.exponentialRampToValueAtTime(200, t0 + 4.9);
  const droneGain = ac.createGain();
  droneGain.gain.value = 0.5;
  lowpass.connect(droneGain);
  droneGain.connect(master);
  for (const detune of [-5, 5]) {
    const osc = ac.createOscillator();
    osc.type = "sawtooth";
    osc.detune.value = detune;
    osc.frequency.setValueAtTime(55, t0);
    osc.frequency.exponentialRampToValueAtTime(110, t0 + 3.5);
    osc.frequency.exponentialRampToValueAtTime(70, t0 + 4.9);
    osc.connect(lowpass);
    osc.start(t0);
    osc.stop(t0 + 5);
  }

  ARPEGGIO_HZ.forEach((hz, i) => blip(ac, t0 + 1.05 + i * 0.13, hz, 0.14, 0.5, 0.55, [master, send]));
  for (let i = 0; i < 7; i++) {
    blip(ac, t0 + 0.7 + Math.random() * 3.4, 1400 + Math.random() * 1600, 0.05, 0.3, 0.32, [master, send]);
  }

  const tone = ac.createOscillator();
  const toneGain = ac.createGain();
  tone.type = "triangle";
  tone.frequency.setValueAtTime(261.63, t0 + 4);
  toneGain.gain.setValueAtTime(0.0001, t0 + 4);
  toneGain.gain.exponentialRampToValueAtTime(0.18, t0 + 4.35);
  toneGain.gain.exponentialRampToValueAtTime(0.0001, t0 + 5.4);
  tone.connect(toneGain);
  toneGain.connect(master);
  tone.start(t0 + 4);
  tone.stop(t0 + 5.5);
}

/** Plays the chime once; without audio, or on any audio error, stays silent. */
export function playStartupChime(): void {
  try {
    const Ctor = audioContextClass();
    if (!Ctor) return;
    const ac = new Ctor();
    if (ac.state === "closed") return;
    setTimeout(() => {
      ac.close().catch(() => undefined);
    }, CLOSE_AFTER_MS);
    compose(ac);
  } catch {
    // no sound, no message
  }
}
