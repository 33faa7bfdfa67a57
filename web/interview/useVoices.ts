// The voices to choose from, as the service lists them, with a sample heard
// and a voice verified on request; each answer that comes after the bar went
// is dropped.
import { useEffect, useRef, useState, type Dispatch, type MutableRefObject, type SetStateAction } from "react";
import { playClipBase64, type ClipPlayback } from "./audio/audioContext";
import { ivListVoices, ivPreviewVoice, ivVerifyVoice, ivVoiceRoster, type RequestBridge } from "../lib/interview/routes";
import type { Voice } from "../lib/interview/types";

type Shown = MutableRefObject<boolean>;
type SetNote = (note: string | null) => void;

/** The default option's label: the service's default voice by name when the list has it. */
export function defaultVoiceLabel(voices: readonly Voice[], defaultVoice?: string): string {
  const found = voices.find((v) => v.voice_id === defaultVoice);
  return found ? `默认 · ${found.label}` : "默认音色";
}

function useVoiceList(bridge: RequestBridge) {
  const [voices, setVoices] = useState<Voice[] | null>(null);
  const [defaultLabel, setDefaultLabel] = useState("默认音色");
  const shown = useRef(true);
  useEffect(() => {
    shown.current = true;
    ivListVoices(bridge).then(
      (reply) => {
        if (!shown.current) return;
        const list = Array.isArray(reply.voices) ? reply.voices : [];
        setVoices(list);
        setDefaultLabel(defaultVoiceLabel(list, reply.default_voice));
      },
      () => {
        if (shown.current) setVoices([]);
      },
    );
    return () => {
      shown.current = false;
    };
  }, [bridge]);
  return { voices, setVoices, defaultLabel, shown };
}

/** One sample at a time, the one before cut off by the next; none sounds once the bar went. */
function useVoiceSample(bridge: RequestBridge, shown: Shown, setNote: SetNote) {
  const [previewing, setPreviewing] = useState<string | null>(null);
  const busy = useRef(false);
  const sample = useRef<ClipPlayback | undefined>(undefined);
  useEffect(() => () => sample.current?.cancel(), [bridge]);
  const preview = async (id: string) => {
    if (busy.current) return;
    busy.current = true;
    setNote(null);
    setPreviewing(id);
    try {
      const reply = await ivPreviewVoice(bridge, id);
      if (!shown.current) return;
      if (reply.audio_base64) {
        const clip = await playClipBase64(reply.audio_base64);
        sample.current?.cancel();
        sample.current = clip;
        if (!shown.current) clip?.cancel();
        else if (!clip) setNote("声音放不出来——稍后再试。");
      } else {
        setNote("试听暂不可用（服务端降级），不影响正式对话。");
      }
    } catch {
      if (shown.current) setNote("试听失败——检查服务连接。");
    } finally {
      busy.current = false;
      if (shown.current) setPreviewing(null);
    }
  };
  return { previewing, preview };
}

function useVoiceCheck(bridge: RequestBridge, shown: Shown, setNote: SetNote, setVoices: Dispatch<SetStateAction<Voice[] | null>>) {
  const [verifying, setVerifying] = useState<string | null>(null);
  const busy = useRef(false);
  const verify = async (id: string) => {
    if (busy.current) return;
    busy.current = true;
    setNote(null);
    setVerifying(id);
    try {
      const reply = await ivVerifyVoice(bridge, id);
      if (!shown.current) return;
      const ok = reply.ok === true;
      setVoices((list) => (list ?? []).map((v) => (v.voice_id === id ? { ...v, status: ok ? "verified" : "rejected", probe_message: reply.message } : v)));
      if (!ok) setNote("验证未通过——该音色暂不可用。");
    } catch {
      if (shown.current) setNote("验证失败——检查服务连接。");
    } finally {
      busy.current = false;
      if (shown.current) setVerifying(null);
    }
  };
  return { verifying, verify };
}

export function useVoices(bridge: RequestBridge) {
  const [note, setNote] = useState<string | null>(null);
  const { voices, setVoices, defaultLabel, shown } = useVoiceList(bridge);
  const { previewing, preview } = useVoiceSample(bridge, shown, setNote);
  const { verifying, verify } = useVoiceCheck(bridge, shown, setNote, setVoices);
  return { list: voices ?? [], defaultLabel, note, previewing, preview, verifying, verify };
}

export type VoicesView = ReturnType<typeof useVoices>;

/** How many voices are bound to a bot, asked while the comparison is open. */
export function useVoiceRoster(bridge: RequestBridge, open: boolean): number | null {
  const [roster, setRoster] = useState<number | null>(null);
  useEffect(() => {
    if (!open) return;
    let live = true;
    ivVoiceRoster(bridge).then(
      (reply) => {
        if (live) setRoster(typeof reply.count === "number" ? reply.count : null);
      },
      () => {
        if (live) setRoster(null);
      },
    );
    return () => {
      live = false;
    };
  }, [open, bridge]);
  return roster;
}
