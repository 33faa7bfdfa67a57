// Push-to-talk: held down, the microphone records (streamed recognition where
// the bridge has it, else a whole clip); let go, what was heard joins the
// draft. A press that ends while the microphone is still opening is finished
// or dropped once it is open.
import { useEffect, useRef, useState } from "react";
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

  const makeStreaming = (): DictationRecorder | undefined => {
    if (!bridge || !isStreamingAsrEnabled()) return undefined;
    try {
      const r = new StreamingRecorder(bridge);
      r.onPartial = (t) => {
        if (t && mounted.current) setPartial(t);
      };
      return r;
    } catch {
      return undefined;
    }
  };

  const finish = async (r: DictationRecorder) => {
    if (!r.recording) return;
    setState("recognizing");
    try {
      const text = await r.stopAndTranscribe();
      if (!mounted.current) return;
      if (text) heard.current(text);
      else setError(NOTHING_HEARD);
    } catch (err) {
      if (mounted.current) setError(failureText(err));
    } finally {
      if (mounted.current) {
        setPartial(null);
        setState("idle");
      }
    }
  };

  const failStart = (err: unknown) => {
    pressed.current = undefined;
    if (!mounted.current) return;
    setError(failureText(err));
    setState("idle");
  };

  const press = async () => {
    if (state !== "idle" || !enabled || pressed.current) return;
    const mine: Press = { released: false, left: false };
    pressed.current = mine;
    setError(null);
    setPartial(null);
    recorder.current ??= makeStreaming() ?? new ClipRecorder(transcribe);
    let r = recorder.current;
    setState("recording");
    try {
      await r.start();
    } catch (first) {
      if (r instanceof StreamingRecorder) {
        const clip = new ClipRecorder(transcribe);
        try {
          await clip.start();
          recorder.current = r = clip;
        } catch (second) {
          // a stream channel that is not there says nothing the user can act on; the microphone's refusal does
          return failStart(isChannelMissing(first) ? second : first);
        }
      } else {
        return failStart(first);
      }
    }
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

  const release = () => {
    const mine = pressed.current;
    if (!mine) return;
    const r = recorder.current;
    if (!r?.recording) {
      mine.released = true;
      return;
    }
    pressed.current = undefined;
    void finish(r);
  };

  const leave = () => {
    const mine = pressed.current;
    if (!mine) return;
    const r = recorder.current;
    if (!r?.recording) {
      mine.left = true;
      return;
    }
    pressed.current = undefined;
    r.cancel();
    setPartial(null);
    setState("idle");
  };

  return { state, error, partial, press, release, leave, dismissError: () => setError(null) };
}
