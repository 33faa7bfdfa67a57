// Microphone audio as it crosses the bridge: PCM16 little-endian, base64, in
// chunks of at least 200 ms at 16 kHz.

/** The smallest chunk sent: 200 ms at 16 kHz, so at most five audio calls a second. */
export const MIN_CHUNK_SAMPLES = 3200;

/** Bytes per String.fromCharCode call, within the browser's argument limits. */
const SLICE = 32768;

/** Samples clamped to -1..1, scaled asymmetrically and truncated toward zero. */
export function floatToPcm16(samples: Float32Array): Int16Array {
  const out = new Int16Array(samples.length);
  for (let i = 0; i < samples.length; i++) {
    const s = Math.max(-1, Math.min(1, samples[i]));
    out[i] = Math.trunc(s < 0 ? s * 32768 : s * 32767);
  }
  return out;
}

export interface PcmChunker {
  /** The pending samples once at least the minimum are held, else nothing. */
  push(samples: Int16Array): Int16Array | undefined;
  /** Whatever is pending, or nothing; empties. */
  flush(): Int16Array | undefined;
  readonly pending: number;
}

export function createPcmChunker(minimum: number = MIN_CHUNK_SAMPLES): PcmChunker {
  let parts: Int16Array[] = [];
  let count = 0;
  const take = () => {
    const out = new Int16Array(count);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    parts = [];
    count = 0;
    return out;
  };
  return {
    push(samples) {
      if (samples.length === 0) return undefined;
      parts.push(samples);
      count += samples.length;
      return count < minimum ? undefined : take();
    },
    flush() {
      return count === 0 ? undefined : take();
    },
    get pending() {
      return count;
    },
  };
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let at = 0; at < bytes.length; at += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(at, at + SLICE));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** The samples' bytes in little-endian order, whatever the machine's order. */
export function pcm16ToBase64(samples: Int16Array): string {
  const bytes = new Uint8Array(samples.length * 2);
  const view = new DataView(bytes.buffer);
  for (let i = 0; i < samples.length; i++) view.setInt16(i * 2, samples[i], true);
  return bytesToBase64(bytes);
}

/** Root mean square of a buffer; 0 for an empty one. */
export function rms(samples: Float32Array): number {
  if (samples.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < samples.length; i++) sum += samples[i] * samples[i];
  return Math.sqrt(sum / samples.length);
}
