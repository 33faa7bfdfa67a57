import "./interview.css";
import "./avatar/avatar.css";
import { useEffect, useRef, useState, type ComponentType } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import { STATUS_LABELS } from "./avatar/labels";
import type { AvatarPersona } from "./avatar/personas";
import { InterviewBars } from "./bars/InterviewBars";
import { CardDrawer } from "./CardDrawer";
import type { VoiceChannels } from "./channels";
import { useEscapeClosesDrawer, useEscapeStopsSpeech } from "./escapeKeys";
import { useKeptDraft } from "./keptDraft";
import { usePersonaVoice } from "./keptVoice";
import { InterviewInputBar } from "./InterviewInputBar";
import type { SessionStatus } from "./session/sessionState";
import type { SubtitleLine } from "./session/subtitles";
import { StageColumn } from "./StageColumn";
import { useInterviewSession } from "./useInterviewSession";
import { useStagePersona } from "./useStagePersona";
import { useVoiceChannels } from "./useVoiceChannels";
import { speechLanguageNote } from "./vocabulary";
import { VoiceBar } from "./VoiceBar";

export interface StageProps {
  status: SessionStatus;
  speech: SubtitleLine[] | null;
  caption: string;
  emotion: string;
  avatarId: string | null;
  avatars: AvatarPersona[];
}

export interface PickerProps {
  value: string | null;
  onChange: (id: string) => void;
  avatars: AvatarPersona[];
}

export interface InterviewPageProps {
  bridge: NativeBridge;
  onGoLocalOrvik?: (goal: string) => void;
  onGoCao?: (projectId: string) => void;
  /** The speaking avatar; without one the stage shows the caption as text. */
  Stage?: ComponentType<StageProps>;
  Picker?: ComponentType<PickerProps>;
  /** The hands-free call and the two companions; without them no voice channel is offered. */
  channels?: VoiceChannels;
}

/** The stage as text: the status and the line being spoken. */
function TextStage({ status, caption }: StageProps) {
  return (
    <div className="iv-stage iv-stage-text" data-testid="iv-stage">
      <span className={`iv-chip iv-chip-${status}`}>{STATUS_LABELS[status]}</span>
      <p className="iv-caption">{caption}</p>
    </div>
  );
}

export function InterviewPage({ bridge, onGoLocalOrvik, onGoCao, Stage = TextStage, Picker, channels }: InterviewPageProps) {
  const s = useInterviewSession(bridge);
  const [text, setText] = useKeptDraft();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const drawerToggle = useRef<HTMLButtonElement>(null);
  useEscapeClosesDrawer(drawerOpen, setDrawerOpen, drawerToggle);
  const { avatarId, setAvatarId, avatars, assistant } = useStagePersona(bridge);
  const hasSession = s.sessionId !== null;
  const voice = useVoiceChannels({
    bridge,
    channels,
    assistant,
    hasSession,
    status: s.status,
    send: (heard) => void s.send(heard),
    stopSpeaking: s.stopSpeaking,
    draft: text,
    setDraft: setText,
  });
  const { setVoiceId, setAssistantName } = s;
  useEffect(() => setAssistantName(assistant.name), [assistant.name, setAssistantName]);
  const { choosePersona, chooseVoice } = usePersonaVoice(avatarId, avatars, s.voiceId, setAvatarId, setVoiceId);
  useEscapeStopsSpeech(s.status, s.stopSpeaking);

  const sendInput = () => {
    const said = text.trim();
    if (!said) return;
    setText("");
    void s.send(said);
  };
  const speechNote = speechLanguageNote(s.recognitionLanguage);

  return (
    <div className="interview-root" data-testid="iv-root">
      <div className="iv-columns">
        <StageColumn
          session={s}
          Stage={Stage}
          avatarId={avatarId}
          avatars={avatars}
          assistant={assistant}
          drawerOpen={drawerOpen}
          drawerToggle={drawerToggle}
          onToggleDrawer={() => setDrawerOpen((o) => !o)}
        />
        {/* a drawer over the stage and the transcript in a narrow window */}
        <CardDrawer session={s} open={drawerOpen} assistant={assistant} />
      </div>
      <InterviewBars
        session={s}
        voice={voice}
        offersVoice={channels !== undefined}
        assistant={assistant}
        speechNote={speechNote}
        onGoLocalOrvik={onGoLocalOrvik}
        onGoCao={onGoCao}
      />
      <div className="iv-voicerow">
        <VoiceBar bridge={bridge} voiceId={s.voiceId} setVoiceId={chooseVoice} />
        {Picker ? <Picker value={avatarId} onChange={choosePersona} avatars={avatars} /> : null}
      </div>
      <InterviewInputBar
        text={text}
        setText={setText}
        onSend={sendInput}
        status={s.status}
        hasSession={hasSession}
        error={s.error}
        notice={s.notice}
        onDismissNotice={s.dismissNotice}
        onRetry={() => s.error?.retry()}
        dictation={voice.pushToTalk}
        speechNote={speechNote}
        assistant={assistant}
      />
    </div>
  );
}
