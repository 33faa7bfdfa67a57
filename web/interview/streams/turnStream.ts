import { FRAMES } from "../../bridge/generated/contract";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { Rec } from "../../bridge/values";
import { STREAMS } from "../../lib/streams/streams";
import { numberField, tapFrames, textField, type StreamFrame } from "./frames";

export type TurnOutcome = "done" | "error" | "interrupted" | "disconnected";

export interface ReplyInfo {
  turnId: string;
  phase: string;
  emotion: string;
  emotionIntensity: string;
}

export interface TurnHandlers {
  onThinking?(elapsedMs: number): void;
  onReplyDelta?(text: string, soFar: string): void;
  onSentence?(index: number, text: string): void;
  onReply?(text: string, info: ReplyInfo): void;
  onTrack?(track: Rec): void;
  onTts?(tts: { voice: string; speechRate: number; chars: number }): void;
  onAudioChunk?(chunk: string, seq: number): void;
  onDone?(data: Rec): void;
  onError?(status: number, detail: string): void;
  onInterrupted?(stage: string): void;
}

export interface TurnStream {
  handle: number;
  settled: Promise<TurnOutcome>;
  abort(): void;
}

export type TurnBridge = Pick<NativeBridge, "interview_turn_stream" | "interview_turn_stream_abort">;

/** A handler's outcome, when its event ends the stream. */
function dispatch(frame: StreamFrame, h: TurnHandlers): TurnOutcome | undefined {
  const d = frame.data;
  switch (frame.event) {
    case FRAMES.turn.thinking:
      h.onThinking?.(numberField(d, "elapsed_ms"));
      return undefined;
    case FRAMES.turn.replyDelta:
      h.onReplyDelta?.(textField(d, "text"), textField(d, "so_far"));
      return undefined;
    case FRAMES.turn.sentence:
      h.onSentence?.(numberField(d, "index"), textField(d, "text"));
      return undefined;
    case FRAMES.turn.reply:
      h.onReply?.(textField(d, "text"), {
        turnId: textField(d, "turn_id"),
        phase: textField(d, "phase"),
        emotion: textField(d, "emotion", "neutral"),
        emotionIntensity: textField(d, "emotion_intensity", "mid"),
      });
      return undefined;
    case FRAMES.turn.track: {
      const track = d.track;
      h.onTrack?.(typeof track === "object" && track !== null && !Array.isArray(track) ? (track as Rec) : {});
      return undefined;
    }
    case FRAMES.turn.tts:
      h.onTts?.({ voice: textField(d, "voice"), speechRate: numberField(d, "speech_rate"), chars: numberField(d, "chars") });
      return undefined;
    case FRAMES.turn.audio:
      h.onAudioChunk?.(textField(d, "data"), numberField(d, "seq"));
      return undefined;
    case FRAMES.turn.done:
      h.onDone?.(d);
      return "done";
    case FRAMES.turn.error:
      h.onError?.(numberField(d, "http", 500), textField(d, "detail", "turn failed"));
      return "error";
    case FRAMES.turn.interrupted:
      h.onInterrupted?.(textField(d, "stage"));
      return "interrupted";
    case FRAMES.turn.disconnected:
      return "disconnected";
    default:
      return undefined;
  }
}

/** One streamed turn; its frames are handled until the outcome, which is delivered once. */
export async function openTurnStream(bridge: TurnBridge, body: Rec, handlers: TurnHandlers = {}): Promise<TurnStream> {
  let finished = false;
  let settle: (outcome: TurnOutcome) => void = () => undefined;
  const settled = new Promise<TurnOutcome>((resolve) => {
    settle = resolve;
  });
  const tap = tapFrames(STREAMS.interviewTurn, (frame) => {
    if (finished) return;
    const outcome = dispatch(frame, handlers);
    if (outcome === undefined || finished) return;
    finished = true;
    tap.stop();
    settle(outcome);
  });
  let handle: number;
  try {
    handle = (await bridge.interview_turn_stream({ body })) as number;
  } catch (err) {
    tap.stop();
    throw err;
  }
  tap.known(handle);
  return {
    handle,
    settled,
    abort() {
      finished = true;
      tap.stop();
      void bridge.interview_turn_stream_abort({ handle }).catch(() => undefined);
    },
  };
}
