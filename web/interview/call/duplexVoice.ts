// The duplex companion: a full-duplex voice conversation carried by the
// recognition stream's "seeduplex" channel; the service hears the microphone
// and answers with its own voice at 24 kHz.
import { FRAMES } from "../../bridge/generated/contract";
import type { NativeBridge } from "../../bridge/nativeBridge";
import { DEFAULT_ASSISTANT_NAME, type Pronoun } from "../avatar/personas";
import { openAsrStream, type AsrStreamSession } from "../streams/asrStream";
import { textField } from "../streams/frames";
import { startMicCapture } from "../audio/micCapture";
import { STREAMS } from "../../lib/streams/streams";
import type { Companion, CompanionHandlers } from "../channels";
import { CompanionLife, createPlayback, tapCompanionFrames, type Playback } from "./companionParts";

export const DUPLEX_RATE = 24000;
export function duplexPersona(displayName?: string) {
  const name = displayName || DEFAULT_ASSISTANT_NAME;
  return {
    bot_name: name,
    system_role: `你是Tessarin数字人${name}，温和自然、简洁口语化，像朋友聊天一样陪伴用户说话。`,
    speaking_style: "亲切自然，口语化，不啰嗦。",
  };
}

export interface CompanionDeps {
  startMic?: typeof startMicCapture;
  playback?: () => Playback;
}

export async function startDuplexVoice(
  bridge: NativeBridge,
  handlers: CompanionHandlers,
  options: { personaName?: string; pronoun?: Pronoun } = {},
  deps: CompanionDeps = {},
): Promise<Companion> {
  const playback = (deps.playback ?? createPlayback)();
  let assistant = "";
  let session: AsrStreamSession | null = null;
  const life = new CompanionLife(playback, () => tap, handlers.onEnded);
  // the ended stream's own listener goes only with its close
  const end = () => life.end(() => session?.close());
  const tap = tapCompanionFrames(STREAMS.speechRecognition, ({ event, data }) => {
    switch (event) {
      case FRAMES.asr.started:
        handlers.onReady?.();
        break;
      case FRAMES.asr.chat: {
        const piece = textField(data, "text");
        assistant += piece;
        handlers.onAssistantText?.(piece, false);
        break;
      }
      case FRAMES.asr.chatEnded:
        handlers.onAssistantText?.(assistant, true);
        assistant = "";
        handlers.onStatus?.(`${options.pronoun ?? "她"}等你说下一句。`);
        break;
      case FRAMES.asr.error:
        handlers.onError?.(textField(data, "message") || "Seeduplex 错误");
        break;
      case FRAMES.asr.disconnected:
        end();
        break;
    }
  });
  try {
    session = await openAsrStream(
      bridge,
      {
        onPartial: (text) => {
          if (text) handlers.onUserText?.(text);
        },
        onAudio: (b64) => {
          if (life.running) playback.push(b64, DUPLEX_RATE);
        },
        // errors reach the page once, through the listener above
        onEnded: end,
      },
      { channel: "seeduplex", persona: duplexPersona(options.personaName) },
    );
  } catch (err) {
    tap.stop();
    playback.cancel();
    throw err;
  }
  const handle = session.handle;
  const opened = session;
  tap.known(handle);
  const startMic = deps.startMic ?? startMicCapture;
  await life.startMic(
    () => startMic((b64) => void bridge.iv_asr_stream_audio({ handle, pcm_base64: b64 }).catch(() => undefined)),
    () => opened.close(),
  );
  return {
    handle,
    stop: () =>
      life.stop(() => {
        bridge.iv_asr_stream_stop({ handle }).catch(() => undefined);
        opened.close();
      }),
  };
}
