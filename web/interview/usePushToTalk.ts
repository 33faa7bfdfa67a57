// Push-to-talk: held down, the microphone records (streamed recognition where
// the bridge has it, else a whole clip); let go, what was heard joins the
// draft. A press that ends while the microphone is still opening is finished
// or dropped once it is open.
import { useEffect, useRef, useState, type MutableRefObject } from "react";
import { errorText } from "../bridge/errors";
import { isStreamingAsrEnabled, type AsrBridge } from "./streams/asrStream";
import { IviError } from "../lib/interview/errors";
import { ClipRecorder } from "./voice/clipRecorder";
import type { DictationRecorder } from "./voice/recorder";
import { CHANNEL_UNAVAILABLE, StreamingRecorder } from "./voice/streamingRecorder";

export type DictationState = "idle" | "recording" | "recognizing";

export const NOTHING_HEARD = "没听到内容，再按住说一次？或直接打字。";

/** What a recorder failure tells the user: an interview error's own sentence, without its kind. */
const failureText = (err: unknown) => (err instanceof IviError ? err.detail : errorText(err));

const isChannelMissing = (err: unknown) => failureText(err).startsWith(CHANNEL_UNAVAILABLE);

interface Press {
  released: boolean;
  left: boolean;
}

export interface PushToTalkOptions {
  /** presses count only while a session is open */
  enabled: boolean;
  transcribe(clip: Blob): Promise<string>;
  bridge?: AsrBridge;
  /** what was heard, not empty */
  onHeard(heard: string): void;
}

export interface PushToTalk {
  state: DictationState;
  error: string | null;
  /** the text recognised so far while recording */
  partial: string | null;
  press(): Promise<void>;
  release(): void;
  leave(): void;
  dismissError(): void;
}

/** A streamed recorder where the bridge streams recognition, or nothing. */
function streamingRecorder(bridge: AsrBridge | undefined, onPartial: (text: string) => void): DictationRecorder | undefined {
  if (!bridge || !isStreamingAsrEnabled()) return undefined;
  try {
    const r = new StreamingRecorder(bridge);
    r.onPartial = onPartial;
    return r;
  } catch {
    return undefined;
  }
}

/**
 * Opens the microphone on the recorder; a stream that cannot start gives way
 * to a whole clip. The recorder that records, or the failure to show.
 */
async function startRecording(r: DictationRecorder, transcribe: (clip: Blob) => Promise<string>): Promise<{ recorder: DictationRecorder } | { failed: unknown }> {
  try {
    await r.start();
    return { recorder: r };
  } catch (first) {
    if (!(r instanceof StreamingRecorder)) return { failed: first };
    const clip = new ClipRecorder(transcribe);
    try {
      await clip.start();
      return { recorder: clip };
    } catch (second) {
      // a stream channel that is not there says nothing the user can act on; the microphone's refusal does
      return { failed: isChannelMissing(first) ? second : first };
    }
  }
}

/** What a press shows, while the page that shows it is there. */
interface DictationView {
  mounted: MutableRefObject<boolean>;
  heard: MutableRefObject<(heard: string) => void>;
  setState(state: DictationState): void;
  setError(error: string | null): void;
  setPartial(partial: string | null): void;
}

/** Stops recording and hands on what was heard, or says why nothing was. */
async function finishRecording(r: DictationRecorder, view: DictationView): Promise<void> {
  if (!r.recording) return;
  view.setState("recognizing");
  try {
    const text = await r.stopAndTranscribe();
    if (!view.mounted.current) return;
    if (text) view.heard.current(text);
    else view.setError(NOTHING_HEARD);
  } catch (err) {
    if (view.mounted.current) view.setError(failureText(err));
  } finally {
    if (view.mounted.current) {
      view.setPartial(null);
      view.setState("idle");
    }
  }
}

export function usePushToTalk({ enabled, transcribe, bridge, onHeard }: PushToTalkOptions): PushToTalk {
  const [state, setState] = useState<DictationState>("idle");
  const [error, setError] = useState<string | null>(null);
  const [partial, setPartial] = useState<string | null>(null);
  const recorder = useRef<DictationRecorder | undefined>(undefined);
  const pressed = useRef<Press | undefined>(undefined);
  const mounted = useRef(true);
  const heard = useRef(onHeard);
  heard.current = onHeard;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      recorder.current?.dispose();
    };
  }, []);

  const view: DictationView = { mounted, heard, setState, setError, setPartial };
  const finish = (r: DictationRecorder) => finishRecording(r, view);

  const press = async () => {
    if (state !== "idle" || !enabled || pressed.current) return;
    const mine: Press = { released: false, left: false };
    pressed.current = mine;
    setError(null);
    setPartial(null);
    const onPartial = (t: string) => {
      if (t && mounted.current) setPartial(t);
    };
    recorder.current ??= streamingRecorder(bridge, onPartial) ?? new ClipRecorder(transcribe);
    setState("recording");
    const started = await startRecording(recorder.current, transcribe);
    if ("failed" in started) {
      pressed.current = undefined;
      if (!mounted.current) return;
      setError(failureText(started.failed));
      return setState("idle");
    }
    const r = (recorder.current = started.recorder);
    if (!mounted.current) return r.dispose();
    // the press may have ended while the microphone was opening
    if (mine.left) {
      r.cancel();
      pressed.current = undefined;
      setState("idle");
    } else if (mine.released) {
      pressed.current = undefined;
      await finish(r);
    }
  };

  /** The press ends; one that ends while the microphone opens is finished or dropped once it is open. */
  const end = (how: "released" | "left") => {
    const mine = pressed.current;
    if (!mine) return;
    const r = recorder.current;
    if (!r?.recording) {
      mine[how] = true;
      return;
    }
    pressed.current = undefined;
    if (how === "released") return void finish(r);
    r.cancel();
    setPartial(null);
    setState("idle");
  };

  return { state, error, partial, press, release: () => end("released"), leave: () => end("left"), dismissError: () => setError(null) };
}
