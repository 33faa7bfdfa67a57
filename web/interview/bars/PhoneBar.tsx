import type { Assistant } from "../avatar/personas";
import { SPEECH_NOTE_ID } from "../input/InputFoot";
import type { InterviewSessionView } from "../useInterviewSession";
import type { VoiceView } from "../useVoiceChannels";
import { callStateLabel } from "../vocabulary";

/** The way into the duplex companion, offered while it does not run. */
export function DuplexEntryBar({ voice }: { voice: VoiceView }) {
  return (
    <div className="iv-phonebar" data-testid="iv-sd-entry">
      <button
        type="button"
        className="iv-btn iv-btn-warm"
        data-testid="iv-sd-entry-start"
        title="豆包 Seeduplex 全双工实时对话（主通道：同栈音色+联网+全双工打断）"
        onClick={() => void voice.duplex.start()}
      >
        📞 豆包实时陪伴
      </button>
      <span className="iv-note">随时开口的实时语音对话（无需先开始访谈）；与传统语音通话互斥。</span>
    </div>
  );
}

interface PhoneBarProps {
  session: InterviewSessionView;
  voice: VoiceView;
  assistant: Assistant;
  speechNote: string | null;
}

/** The hands-free call of an open interview: its start (and the realtime companion's), or the call as it runs. */
export function PhoneBar({ session, voice, assistant, speechNote }: PhoneBarProps) {
  const { call, moss } = voice;
  return (
    <div className={call ? "iv-phonebar iv-phonebar-call" : "iv-phonebar"} data-testid="iv-phonebar">
      {call ? (
        <>
          {/* first, so the texts that come and go with the call's state never move it from under the pointer */}
          <button type="button" className="iv-btn" data-testid="iv-phone-hangup" onClick={voice.hangUpCall}>
            挂断
          </button>
          {session.status === "speaking" ? (
            <button type="button" className="iv-btn" data-testid="iv-stop-speaking" onClick={session.stopSpeaking}>
              ✋ 停一下（Esc）
            </button>
          ) : null}
          {call.state === "listening" ? (
            <span data-testid="iv-phone-live">
              📞 语音通话中 · {callStateLabel(call.state, assistant.pronoun)}（随时打断{assistant.pronoun}）
            </span>
          ) : null}
          {call.partial ? (
            <span data-testid="iv-phone-partial">
              {assistant.pronoun}听到的：{call.partial}
            </span>
          ) : null}
        </>
      ) : (
        <>
          <button
            type="button"
            className="iv-btn iv-btn-warm"
            data-testid="iv-phone-start"
            aria-describedby={speechNote ? SPEECH_NOTE_ID : undefined}
            onClick={() => void voice.startCall()}
          >
            📞 开始语音通话
          </button>
          <span className="iv-note">像打电话一样聊，随时开口打断{assistant.pronoun}；挂断随时回文字模式。</span>
          {moss.configured ? (
            <button type="button" className="iv-btn" data-testid="iv-moss-start" title="MOSS-Live 全双工实时对话（兜底通道：豆包不可用时切换）" onClick={() => void moss.start()}>
              🌙 moss 兜底
            </button>
          ) : null}
        </>
      )}
    </div>
  );
}
