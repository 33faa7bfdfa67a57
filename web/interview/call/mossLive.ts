// The realtime companion: the same kind of conversation with the outside
// realtime speech service, whose voice comes back at 48 kHz and whose playback
// the page acknowledges chunk by chunk.
import { FRAMES } from "../../bridge/generated/contract";
import type { NativeBridge } from "../../bridge/nativeBridge";
import { DEFAULT_ASSISTANT_NAME } from "../avatar/personas";
import type { Rec } from "../../bridge/values";
import { textField } from "../streams/frames";
import { startMicCapture } from "../audio/micCapture";
import { STREAMS } from "../../lib/streams/streams";
import type { Companion, CompanionHandlers } from "../channels";
import { CompanionLife, createPlayback, tapCompanionFrames } from "./companionParts";
import type { CompanionDeps } from "./duplexVoice";

export const MOSS_RATE = 48000;

export const DEFAULT_MOSS_PERSONA = {
  name: DEFAULT_ASSISTANT_NAME,
  prompt: `你是Tessarin数字人${DEFAULT_ASSISTANT_NAME}，温和自然、简洁口语化，像朋友聊天一样陪伴用户说话。`,
} as const;

interface PlaybackContext {
  chunk_id: string;
  run_id: string;
  turn_id: string;
}

function errorMessage(data: Rec): string {
  const message = textField(data, "message");
  if (message) return message;
  return Object.keys(data).length > 0 ? JSON.stringify(data) : "moss 服务错误";
}

export async function startMossLive(bridge: NativeBridge, handlers: CompanionHandlers, deps: CompanionDeps = {}): Promise<Companion> {
  let handle = -1;
  let attached = false;
  let context: PlaybackContext | null = null;
  const playback = (deps.playback ?? createPlayback)();
  const life = new CompanionLife(playback, () => tap, handlers.onEnded);
  // every action is fired without waiting; a failed send is not worth a word to the user
  const send = (action: Rec) => void bridge.moss_live_send({ handle, action }).catch(() => undefined);

  const tap = tapCompanionFrames(STREAMS.realtimeSpeech, ({ event, data }) => {
    switch (event) {
      case FRAMES.moss.sessionAttached:
        attached = true;
        send({ action: "session.update", session: { persona: DEFAULT_MOSS_PERSONA } });
        send({ action: "mic_state", enabled: true });
        handlers.onReady?.();
        break;
      case FRAMES.moss.audioContext:
        context = { chunk_id: textField(data, "chunk_id"), run_id: textField(data, "run_id"), turn_id: textField(data, "turn_id") };
        break;
      case FRAMES.moss.audio:
        if (!life.running) break;
        playback.push(textField(data, "b64"), MOSS_RATE);
        if (context) send({ action: "playback.chunk.completed", ...context });
        break;
      case FRAMES.moss.audioDone:
        if (context) send({ action: "playback.completed", run_id: context.run_id, turn_id: context.turn_id });
        break;
      case FRAMES.moss.audioStop:
        send({ action: "playback.stopped", played_audio_ms: playback.cancel() });
        break;
      case FRAMES.moss.outputUpdated:
        handlers.onAssistantText?.(textField(data, "text"), false);
        break;
      case FRAMES.moss.outputDone:
        handlers.onAssistantText?.(textField(data, "text"), true);
        break;
      case FRAMES.moss.inputDone:
        handlers.onUserText?.(textField(data, "text"));
        break;
      case FRAMES.moss.responseEnded:
        handlers.onStatus?.("她等你说下一句。");
        break;
      case FRAMES.moss.error:
        handlers.onError?.(errorMessage(data));
        break;
      case FRAMES.moss.disconnected:
        life.end();
        break;
    }
  });
  try {
    handle = await bridge.moss_live_start();
  } catch (err) {
    tap.stop();
    throw err;
  }
  tap.known(handle);
  const stopSession = () => void bridge.moss_live_stop({ handle }).catch(() => undefined);
  const startMic = deps.startMic ?? startMicCapture;
  await life.startMic(() => startMic((b64) => void bridge.moss_live_audio({ handle, pcm_base64: b64 }).catch(() => undefined)), stopSession);
  return {
    handle,
    stop: () =>
      life.stop(() => {
        if (attached) send({ action: "mic_state", enabled: false });
        stopSession();
      }),
  };
}
