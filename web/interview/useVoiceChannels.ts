// The interview's voice: push-to-talk on the microphone button, and the three
// channels handed to the page — the hands-free call, the duplex companion and
// the realtime companion — of which at most one runs; the duplex companion
// falls back to the realtime one when it cannot connect. Whatever runs stops
// when the page goes away.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import { ivTranscribeClip } from "./voice/clip";
import type { Assistant, Pronoun } from "./avatar/personas";
import { withDictation } from "./InterviewInputBar";
import { callErrorText, voiceChannelErrorText, type CallState, type Companion, type CompanionHandlers, type PhoneCall, type VoiceChannels } from "./channels";
import type { SessionStatus } from "./session/sessionState";
import { usePushToTalk, type PushToTalk } from "./usePushToTalk";

// The realtime companion is always Quenna, whoever is on the stage.
const MOSS_PRONOUN: Pronoun = "她";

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
  const [call, setCall] = useState<CallView | null>(null);
  const [callError, setCallError] = useState("");
  const [mossConfigured, setMossConfigured] = useState(false);
  const [mossActive, setMossActive] = useState(false);
  const [mossLine, setMossLine] = useState("");
  const [duplexActive, setDuplexActive] = useState(false);
  const [duplexLine, setDuplexLine] = useState("");
  const callRef = useRef<PhoneCall | null>(null);
  const mossRef = useRef<Companion | null>(null);
  const duplexRef = useRef<Companion | null>(null);
  const mounted = useRef(true);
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

  useEffect(() => {
    mounted.current = true;
    let live = true;
    bridge.moss_live_status().then(
      (reply) => {
        if (live) setMossConfigured(reply?.configured === true);
      },
      () => undefined,
    );
    return () => {
      live = false;
      mounted.current = false;
      callRef.current?.stop();
      mossRef.current?.stop();
      duplexRef.current?.stop();
      callRef.current = mossRef.current = duplexRef.current = null;
    };
  }, [bridge]);

  // the call knows when the assistant speaks, so speaking over it interrupts
  useEffect(() => {
    const c = callRef.current;
    if (!c) return;
    if (status === "speaking") c.markSpeaking();
    else c.markSpeakingDone();
  }, [status]);

  const hangUpCall = () => {
    callRef.current?.stop();
    callRef.current = null;
    setCall(null);
  };
  const hangUpMoss = () => {
    mossRef.current?.stop();
    mossRef.current = null;
    setMossActive(false);
    setMossLine("");
  };
  const hangUpDuplex = () => {
    duplexRef.current?.stop();
    duplexRef.current = null;
    setDuplexActive(false);
    setDuplexLine("");
  };

  const companionHandlers = (setLine: (line: string) => void, ready: string, ended: () => void, pronoun: Pronoun): CompanionHandlers => ({
    onReady: () => setLine(ready),
    onAssistantText: (t, final) => {
      if (final && t) setLine(`${pronoun}说：${t}`);
    },
    onUserText: (t) => {
      if (t) setLine(`你说：${t}`);
    },
    onStatus: (t) => setLine(t),
    onError: (t) => setLine(`出错：${t}`),
    onEnded: ended,
  });

  const startMoss = async (): Promise<boolean> => {
    if (!channels) return false;
    setMossLine("");
    hangUpCall();
    hangUpDuplex();
    try {
      const companion = await channels.startMossLive(
        bridge,
        companionHandlers(
          setMossLine,
          "已接通，直接开口说话就行（随时打断她）。",
          () => {
            mossRef.current = null;
            setMossActive(false);
            setMossLine("");
          },
          MOSS_PRONOUN,
        ),
      );
      if (!mounted.current) {
        companion.stop();
        return false;
      }
      mossRef.current = companion;
      setMossActive(true);
      return true;
    } catch (err) {
      if (mounted.current) setMossLine(voiceChannelErrorText(errorText(err), "moss 通道"));
      return false;
    }
  };

  const startDuplex = async () => {
    if (!channels) return;
    setDuplexLine("");
    hangUpCall();
    hangUpMoss();
    try {
      const companion = await channels.startDuplexVoice(
        bridge,
        companionHandlers(
          setDuplexLine,
          "已接通豆包实时语音，直接开口说话（随时打断）。",
          () => {
            duplexRef.current = null;
            setDuplexActive(false);
            setDuplexLine("");
          },
          assistant.pronoun,
        ),
        { personaName: assistant.name, pronoun: assistant.pronoun },
      );
      if (!mounted.current) return companion.stop();
      duplexRef.current = companion;
      setDuplexActive(true);
    } catch (err) {
      if (!mounted.current) return;
      const message = errorText(err);
      if (mossConfigured && !mossRef.current) {
        setDuplexLine(`豆包实时语音暂时打不通——自动切换 moss 兜底…（原因：${message.slice(0, 60)}）`);
        if (await startMoss()) setDuplexLine("");
      } else {
        setDuplexLine(voiceChannelErrorText(message, "豆包实时语音"));
      }
    }
  };

  const startCall = async () => {
    if (!channels) return;
    setCallError("");
    hangUpDuplex();
    hangUpMoss();
    try {
      const started = await channels.startPhoneCall({
        transcribe,
        submit: (heard) => {
          latest.current.setDraft("");
          latest.current.send(heard);
        },
        stopSpeaking: options.stopSpeaking,
        onState: (state) => setCall((c) => (c ? { ...c, state } : c)),
        bridge,
        onPartial: (partial) => setCall((c) => (c ? { ...c, partial } : c)),
      });
      if (!mounted.current) return started.stop();
      callRef.current = started;
      setCall({ state: "listening", partial: "" });
    } catch (err) {
      if (mounted.current) setCallError(callErrorText(errorText(err)));
    }
  };

  return {
    pushToTalk,
    call,
    callError,
    startCall,
    hangUpCall,
    dismissCallError: () => setCallError(""),
    duplex: { active: duplexActive, line: duplexLine, start: startDuplex, hangUp: hangUpDuplex, dismissLine: () => setDuplexLine("") },
    moss: { configured: mossConfigured, active: mossActive, line: mossLine, start: startMoss, hangUp: hangUpMoss, dismissLine: () => setMossLine("") },
    idle: !call && !mossActive && !duplexActive,
  };
}
