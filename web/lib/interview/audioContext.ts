import { base64ToBytes } from "./pcm";

type AudioContextType = typeof AudioContext;

/** The browser's audio context type, or nothing where it offers none. */
export function audioContextType(): AudioContextType | undefined {
  const g = globalThis as { AudioContext?: AudioContextType; webkitAudioContext?: AudioContextType };
  return g.AudioContext ?? g.webkitAudioContext;
}

let shared: AudioContext | undefined;

/** The page's one playback context, created on first use. */
export function getAudioContext(): AudioContext {
  if (shared) return shared;
  const Type = audioContextType();
  if (!Type) throw new Error("AudioContext 不可用");
  shared = new Type();
  return shared;
}

export interface ClipPlayback {
  durationMs: number;
  done: Promise<void>;
  cancel(): void;
}

/** Plays a base64 clip once on the shared context; nothing when any step fails. */
export async function playClipBase64(b64: string): Promise<ClipPlayback | undefined> {
  try {
    const ctx = getAudioContext();
    const bytes = base64ToBytes(b64);
    const buffer = await ctx.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer);
    if (ctx.state === "suspended") await ctx.resume();
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(ctx.destination);
    let finish: () => void = () => undefined;
    const done = new Promise<void>((resolve) => {
      finish = resolve;
    });
    source.onended = () => finish();
    source.start();
    return {
      durationMs: Math.round(buffer.duration * 1000),
      done,
      cancel() {
        try {
          source.stop();
        } catch {
          // already stopped
        }
        finish();
      },
    };
  } catch {
    return undefined;
  }
}
