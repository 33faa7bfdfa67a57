import { createLevelMeter, type LevelMeter } from "./levelMeter";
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

let meter: LevelMeter | undefined;

/**
 * Where interview speech is played: the speakers of the shared context,
 * through a meter the avatar's mouth follows. Another context plays straight
 * to its own speakers.
 */
export function speechOutput(ctx: BaseAudioContext): AudioNode {
  if (ctx !== shared) return ctx.destination;
  try {
    meter ??= createLevelMeter(ctx);
    return meter.input;
  } catch {
    // without a meter the mouth follows the subtitles; the speech still plays
    return ctx.destination;
  }
}

/** The loudness of the speech playing now (0 before any has played). */
export function speechLevel(): number {
  return meter?.level() ?? 0;
}

/** How long a suspended context may take to start before its clip counts as unplayable. */
const RESUME_LIMIT_MS = 1500;

/**
 * Resumes a suspended context; false when it does not run within the limit
 * (a page without a user gesture yet, or no audio output), so nobody waits
 * on a clip that will never sound.
 */
export async function contextRuns(ctx: BaseAudioContext, limitMs = RESUME_LIMIT_MS): Promise<boolean> {
  if (ctx.state === "running") return true;
  const resume = (ctx as Partial<AudioContext>).resume;
  if (typeof resume !== "function") return false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((r) => (timer = setTimeout(r, limitMs)));
  await Promise.race([resume.call(ctx).catch(() => undefined), limit]);
  clearTimeout(timer);
  return (ctx.state as string) === "running";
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
    if (!(await contextRuns(ctx))) return undefined;
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(speechOutput(ctx));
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
