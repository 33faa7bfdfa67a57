import type { Assistant } from "../avatar/personas";
import type { InterviewSessionView } from "../useInterviewSession";
import type { VoiceView } from "../useVoiceChannels";
import { AlertBar } from "./AlertBar";
import { CompanionBar } from "./CompanionBar";
import { ExecutionBars, type HandOffs } from "./ExecutionBars";
import { DuplexEntryBar, PhoneBar } from "./PhoneBar";

interface InterviewBarsProps extends HandOffs {
  session: InterviewSessionView;
  voice: VoiceView;
  /** whether the voice channels are offered at all */
  offersVoice: boolean;
  assistant: Assistant;
  speechNote: string | null;
}

/** The bars between the interview and its input: the voice channels, their failures and the plan's hand-offs. */
export function InterviewBars({ session, voice, offersVoice, assistant, speechNote, onGoLocalOrvik, onGoCao }: InterviewBarsProps) {
  const { duplex, moss } = voice;
  const hasSession = session.sessionId !== null;
  return (
    <div className="iv-bars" data-testid="iv-bars">
      {offersVoice && !duplex.active ? <DuplexEntryBar voice={voice} /> : null}
      {offersVoice && hasSession ? <PhoneBar session={session} voice={voice} assistant={assistant} speechNote={speechNote} /> : null}
      {voice.callError ? <AlertBar onDismiss={voice.dismissCallError}>📞 打不通：{voice.callError}</AlertBar> : null}
      <ExecutionBars session={session} onGoLocalOrvik={onGoLocalOrvik} onGoCao={onGoCao} />
      {moss.active ? <CompanionBar companion={moss} testId="iv-mossbar" liveTestId="iv-moss-live" live="🌙 moss-live 实时陪伴中" hangUp="挂断 moss" /> : null}
      {duplex.active ? <CompanionBar companion={duplex} testId="iv-sdbar" liveTestId="iv-sd-live" live="📞 豆包实时陪伴中" hangUp="挂断豆包" /> : null}
      {!duplex.active && duplex.line ? (
        <AlertBar onDismiss={duplex.dismissLine} testId="iv-sd-error">
          {duplex.line}
        </AlertBar>
      ) : null}
      {voice.idle && moss.line ? <AlertBar onDismiss={moss.dismissLine}>{moss.line}</AlertBar> : null}
    </div>
  );
}
