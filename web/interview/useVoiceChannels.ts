// The interview's voice: push-to-talk on the microphone button, and the three
// channels handed to the page — the hands-free call, the duplex companion and
// the realtime companion — of which at most one runs; the duplex companion
// falls back to the realtime one when it cannot connect. Whatever runs stops
// when the page goes away.
import { useCallback, useEffect, useRef } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { Assistant } from "./avatar/personas";
import { useChannelsStopWhenGone, useCompanionLine, useMossConfigured, usePhoneLine } from "./channelLines";
import { startCall, startDuplex, startMoss, type ChannelStarts } from "./channelStarts";
import type { CallState, VoiceChannels } from "./channels";
import { withDictation } from "./InterviewInputBar";
import type { SessionStatus } from "./session/sessionState";
import { usePushToTalk, type PushToTalk } from "./usePushToTalk";
import { ivTranscribeClip } from "./voice/clip";

export interface CallView {
  state: CallState;
  partial: string;
}

export interface VoiceOptions {
  bridge: NativeBridge;
  channels: VoiceChannels | undefined;
  assistant: Assistant;
  /** whether an interview session is open, and what the session is doing */
  hasSession: boolean;
  status: SessionStatus;
  send(text: string): void;
  stopSpeaking(): void;
  /** the draft under the input bar: dictation joins it, a call's utterance clears it */
  draft: string;
  setDraft(text: string): void;
}

/** One companion channel: whether it runs, and the line it shows. */
export interface CompanionView {
  active: boolean;
  line: string;
  start(): Promise<unknown>;
  hangUp(): void;
  dismissLine(): void;
}

export interface VoiceView {
  pushToTalk: PushToTalk;
  call: CallView | null;
  callError: string;
  startCall(): Promise<void>;
  hangUpCall(): void;
  dismissCallError(): void;
  duplex: CompanionView;
  /** the realtime companion, offered only where it is configured */
  moss: CompanionView & { configured: boolean };
  /** no channel runs */
  idle: boolean;
}

export function useVoiceChannels(options: VoiceOptions): VoiceView {
  const { bridge, channels, assistant, status } = options;
  // the latest of what the page hands in, for replies that arrive later
  const latest = useRef(options);
  latest.current = options;
  const transcribe = useCallback((clip: Blob) => ivTranscribeClip(bridge, clip), [bridge]);
  const pushToTalk = usePushToTalk({
    enabled: options.hasSession,
    transcribe,
    bridge,
    onHeard: (heard) => latest.current.setDraft(withDictation(latest.current.draft, heard)),
  });

  const phone = usePhoneLine();
  const moss = useCompanionLine();
  const duplex = useCompanionLine();
  const mossConfigured = useMossConfigured(bridge);
  const mounted = useChannelsStopWhenGone(bridge, phone, [moss, duplex]);

  // the call knows when the assistant speaks, so speaking over it interrupts
  useEffect(() => {
    const c = phone.ref.current;
    if (!c) return;
    if (status === "speaking") c.markSpeaking();
    else c.markSpeakingDone();
  }, [status, phone.ref]);

  const starts: ChannelStarts = {
    bridge,
    channels,
    assistant,
    mossConfigured,
    mounted,
    phone,
    moss,
    duplex,
    transcribe,
    submit: (heard) => {
      latest.current.setDraft("");
      latest.current.send(heard);
    },
    stopSpeaking: options.stopSpeaking,
  };
  return {
    pushToTalk,
    call: phone.call,
    callError: phone.error,
    startCall: () => startCall(starts),
    hangUpCall: phone.hangUp,
    dismissCallError: () => phone.setError(""),
    duplex: { active: duplex.active, line: duplex.line, start: () => startDuplex(starts), hangUp: duplex.hangUp, dismissLine: () => duplex.setLine("") },
    moss: { configured: mossConfigured, active: moss.active, line: moss.line, start: () => startMoss(starts), hangUp: moss.hangUp, dismissLine: () => moss.setLine("") },
    idle: !phone.call && !moss.active && !duplex.active,
  };
}
