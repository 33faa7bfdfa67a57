// What each voice channel holds while the page shows it: the running channel
// (a ref, for replies that arrive later) and what the page shows of it.
import { useEffect, useRef, useState, type MutableRefObject } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { Pronoun } from "./avatar/personas";
import type { Companion, CompanionHandlers, PhoneCall } from "./channels";
import type { CallView } from "./useVoiceChannels";

/** A companion channel: the one running, whether it runs and the line it shows. */
export interface CompanionLine {
  ref: MutableRefObject<Companion | null>;
  active: boolean;
  line: string;
  setLine(line: string): void;
  /** the companion started and runs */
  took(companion: Companion): void;
  /** the companion ended by itself */
  ended(): void;
  hangUp(): void;
}

export function useCompanionLine(): CompanionLine {
  const ref = useRef<Companion | null>(null);
  const [active, setActive] = useState(false);
  const [line, setLine] = useState("");
  const ended = () => {
    ref.current = null;
    setActive(false);
    setLine("");
  };
  return {
    ref,
    active,
    line,
    setLine,
    took: (companion) => {
      ref.current = companion;
      setActive(true);
    },
    ended,
    hangUp: () => {
      ref.current?.stop();
      ended();
    },
  };
}

/** The hands-free call: the one running, what the page shows of it and why it could not start. */
export interface PhoneLine {
  ref: MutableRefObject<PhoneCall | null>;
  call: CallView | null;
  setCall(update: (call: CallView | null) => CallView | null): void;
  error: string;
  setError(error: string): void;
  hangUp(): void;
}

export function usePhoneLine(): PhoneLine {
  const ref = useRef<PhoneCall | null>(null);
  const [call, setCall] = useState<CallView | null>(null);
  const [error, setError] = useState("");
  return {
    ref,
    call,
    setCall,
    error,
    setError,
    hangUp: () => {
      ref.current?.stop();
      ref.current = null;
      setCall(null);
    },
  };
}

/** Whether the realtime companion is configured, as the console says. */
export function useMossConfigured(bridge: NativeBridge): boolean {
  const [configured, setConfigured] = useState(false);
  useEffect(() => {
    let live = true;
    bridge.moss_live_status().then(
      (reply) => {
        if (live) setConfigured(reply?.configured === true);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);
  return configured;
}

/**
 * Whether the page still shows the channels; when it goes (or its bridge
 * changes), whatever runs stops.
 */
export function useChannelsStopWhenGone(bridge: NativeBridge, phone: PhoneLine, companions: CompanionLine[]): MutableRefObject<boolean> {
  const mounted = useRef(true);
  const refs = useRef({ phone: phone.ref, companions: companions.map((c) => c.ref) });
  useEffect(() => {
    mounted.current = true;
    const { phone, companions } = refs.current;
    return () => {
      mounted.current = false;
      phone.current?.stop();
      for (const c of companions) c.current?.stop();
      phone.current = null;
      for (const c of companions) c.current = null;
    };
  }, [bridge]);
  return mounted;
}

/** A companion's handlers: each line it hears becomes the line the page shows. */
export function companionHandlers(setLine: (line: string) => void, ready: string, ended: () => void, pronoun: Pronoun): CompanionHandlers {
  return {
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
  };
}
