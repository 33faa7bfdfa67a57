import { releaseWhenPageGoes } from "../whenPageGoes";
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
  const made = new Type();
  shared = made;
  releaseWhenPageGoes(() => {
    if (shared === made) shared = undefined;
    meter = undefined;
    sounding = 0;
    clearTimeout(idle);
    idle = undefined;
    void made.close().catch(() => undefined);
  });
  return made;
}

/**
 * Starts the playback context from within the person's click: the web view
 * lets a context start only there, and one first made later, when a reply
 * arrives, stays suspended however often it is asked.
 */
export function wakeAudioContext(): void {
  try {
    const ctx = getAudioContext();
    if (ctx.state !== "running") void ctx.resume().catch(() => undefined);
  } catch {
    // no audio output: the replies are read
  }
}

let meter: LevelMeter | undefined;
const soundListeners = new Set<() => void>();

/** Calls `listener` whenever speech is about to sound through the shared context; returns the call that stops it. */
export function onSpeechSound(listener: () => void): () => void {
  soundListeners.add(listener);
  return () => soundListeners.delete(listener);
}

/**
 * Where interview speech is played: the speakers of the shared context,
 * through a meter the avatar's mouth follows. Another context plays straight
 * to its own speakers.
 */
function speechOutput(ctx: BaseAudioContext): AudioNode {
  if (ctx !== shared) return ctx.destination;
  try {
    meter ??= createLevelMeter(ctx);
    return meter.input;
  } catch {
    // without a meter the mouth follows the subtitles; the speech still plays
    return ctx.destination;
  }
}

/** How long the shared context runs on once all speech has ended: its audio thread costs the processor in silence too. */
const IDLE_SUSPEND_MS = 3000;
/** Sources queued or playing on the shared context. */
let sounding = 0;
let idle: ReturnType<typeof setTimeout> | undefined;

function suspendWhenIdle(): void {
  idle = undefined;
  // started once within the person's click, the context may be resumed later without one
  if (sounding === 0 && shared?.state === "running") void shared.suspend().catch(() => undefined);
}

/**
 * Connects a speech source (before it is started) to the speech output: the
 * shared context runs while anything is queued or plays on it, and what
 * follows the speech (the avatar) wakes before it sounds.
 */
export function playSpeech(ctx: BaseAudioContext, source: AudioScheduledSourceNode): void {
  source.connect(speechOutput(ctx));
  if (ctx !== shared) return;
  const context = shared;
  sounding += 1;
  clearTimeout(idle);
  idle = undefined;
  if (context.state === "suspended") void context.resume().catch(() => undefined);
  source.addEventListener(
    "ended",
    () => {
      sounding -= 1;
      if (sounding === 0 && context === shared) idle = setTimeout(suspendWhenIdle, IDLE_SUSPEND_MS);
    },
    { once: true },
  );
  for (const listener of [...soundListeners]) listener();
}

/** The loudness of the speech playing now (0 before any has played). */
export function speechLevel(): number {
  return meter?.level() ?? 0;
}

/** How long a suspended context may take to start before its clip counts as unplayable. */
const RESUME_LIMIT_MS = 1500;
/** How often a suspended context is asked again: in the web view its first start can hang, and a second ask starts it. */
const ASK_AGAIN_MS = 250;

/**
 * Resumes a suspended context, asking again while it does not run; false
 * when it refuses or does not run within the limit (no audio output, or a
 * browser that wants a user gesture first), so nobody waits on a clip that
 * will never sound.
 */
export async function contextRuns(ctx: BaseAudioContext, limitMs = RESUME_LIMIT_MS): Promise<boolean> {
  if (ctx.state === "running") return true;
  const resume = (ctx as Partial<AudioContext>).resume;
  if (typeof resume !== "function") return false;
  for (let waited = 0; waited < limitMs; waited += ASK_AGAIN_MS) {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const pause = new Promise<"waiting">((r) => (timer = setTimeout(() => r("waiting"), Math.min(ASK_AGAIN_MS, limitMs - waited))));
    const asked = resume.call(ctx).then(
      () => "resumed" as const,
      () => "refused" as const,
    );
    const answer = await Promise.race([asked, pause]);
    clearTimeout(timer);
    if ((ctx.state as string) === "running") return true;
    if (answer === "refused") return false;
  }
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
    playSpeech(ctx, source);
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
