// Spoken test audio made on the spot with espeak-ng: a 16-bit mono WAV with
// silence around the words, for playback checks and as a fake microphone.
import { execFileSync } from "node:child_process";

/** The format and samples of a PCM16 mono WAV file. */
export function readWav(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let at = 12;
  let rate = 0;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString("ascii", at, at + 4);
    const size = view.getUint32(at + 4, true);
    if (id === "fmt ") rate = view.getUint32(at + 12, true);
    if (id === "data") {
      const start = at + 8;
      // espeak-ng writing to a pipe leaves the data size unset
      let end = size > 0 && start + size <= bytes.length ? start + size : bytes.length;
      end -= (end - start) % 2;
      return { rate, samples: new Int16Array(bytes.buffer.slice(bytes.byteOffset + start, bytes.byteOffset + end)) };
    }
    at += 8 + size + (size % 2);
  }
  throw new Error("no data chunk in the WAV");
}

/** `ms` of digital silence. */
export const silenceWav = (ms, rate = 48000) => writeWav(new Int16Array(Math.round((rate * ms) / 1000)), rate);

export function writeWav(samples, rate) {
  const out = Buffer.alloc(44 + samples.length * 2);
  out.write("RIFF", 0, "ascii");
  out.writeUInt32LE(36 + samples.length * 2, 4);
  out.write("WAVEfmt ", 8, "ascii");
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36, "ascii");
  out.writeUInt32LE(samples.length * 2, 40);
  for (let i = 0; i < samples.length; i++) out.writeInt16LE(samples[i], 44 + i * 2);
  return out;
}

/**
 * `text` (or each text of a list, `gapMs` of silence between them) spoken by
 * espeak-ng at `wordsPerMinute`, with `leadMs` of silence before and `tailMs`
 * after; at espeak-ng's own rate, or at `rate` (resampled by sox).
 */
export function speechWav(text, { voice = "en-us", wordsPerMinute = 150, rate: wanted, leadMs = 0, gapMs = 600, tailMs = 0 } = {}) {
  const resample = (wav) => (wanted ? execFileSync("sox", ["-V1", "-t", "wav", "-", "-r", String(wanted), "-c", "1", "-b", "16", "-t", "wav", "-"], { input: wav }) : wav);
  const speak = (t) => readWav(resample(execFileSync("espeak-ng", ["-v", voice, "-s", String(wordsPerMinute), "--stdout", t])));
  const phrases = (Array.isArray(text) ? text : [text]).map(speak);
  const rate = phrases[0].rate;
  const silence = (ms) => new Int16Array(Math.round((rate * ms) / 1000));
  const parts = [silence(leadMs)];
  phrases.forEach((p, i) => parts.push(...(i > 0 ? [silence(gapMs)] : []), p.samples));
  parts.push(silence(tailMs));
  const samples = new Int16Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    samples.set(p, at);
    at += p.length;
  }
  return writeWav(samples, rate);
}
