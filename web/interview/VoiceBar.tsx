import { useEffect, useRef, useState } from "react";
import { playClipBase64, type ClipPlayback } from "./audio/audioContext";
import { ivListVoices, ivPreviewVoice, ivVerifyVoice, ivVoiceRoster, type RequestBridge } from "../lib/interview/routes";
import type { Voice } from "../lib/interview/types";

export interface VoiceBarProps {
  bridge: RequestBridge;
  voiceId: string | null;
  setVoiceId: (voiceId: string | null) => void;
}

const genderSign = (gender?: string) => (gender === "female" ? "♀" : "♂");

/** The default option's label: the service's default voice by name when the list has it. */
export function defaultVoiceLabel(voices: readonly Voice[], defaultVoice?: string): string {
  const found = voices.find((v) => v.voice_id === defaultVoice);
  return found ? `默认 · ${found.label}` : "默认音色";
}

export function VoiceBar({ bridge, voiceId, setVoiceId }: VoiceBarProps) {
  const [voices, setVoices] = useState<Voice[] | null>(null);
  const [defaultLabel, setDefaultLabel] = useState("默认音色");
  const [previewing, setPreviewing] = useState<string | null>(null);
  const [verifying, setVerifying] = useState<string | null>(null);
  const [note, setNote] = useState<string | null>(null);
  const [gridOpen, setGridOpen] = useState(false);
  const [roster, setRoster] = useState<number | null>(null);
  const shown = useRef(true);
  const busy = useRef({ preview: false, verify: false });
  const sample = useRef<ClipPlayback | undefined>(undefined);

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
      sample.current?.cancel();
    };
  }, [bridge]);

  useEffect(() => {
    if (!gridOpen) return;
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
  }, [gridOpen, bridge]);

  const preview = async (id: string) => {
    if (busy.current.preview) return;
    busy.current.preview = true;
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
      busy.current.preview = false;
      if (shown.current) setPreviewing(null);
    }
  };

  const verify = async (id: string) => {
    if (busy.current.verify) return;
    busy.current.verify = true;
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
      busy.current.verify = false;
      if (shown.current) setVerifying(null);
    }
  };

  const list = voices ?? [];
  const chosen = list.find((v) => v.voice_id === voiceId);
  return (
    <div className="iv-voicewrap">
      <div className="iv-voicebar" data-testid="iv-voicebar">
        <span className="iv-voice-label">🎙 音色</span>
        <select className="iv-voice-select" data-testid="iv-voice-select" aria-label="音色" value={voiceId ?? ""} onChange={(e) => setVoiceId(e.target.value || null)}>
          <option value="">{defaultLabel}</option>
          {list.map((v) => (
            <option key={v.voice_id} value={v.voice_id} disabled={v.status === "rejected"}>
              {`${genderSign(v.gender)} ${v.label} · ${v.style ?? ""}${v.status === "rejected" ? "（不可用）" : ""}`}
            </option>
          ))}
        </select>
        {list.length > 0 && voiceId ? (
          <button type="button" className="iv-btn" data-testid="iv-voice-preview" onClick={() => void preview(voiceId)}>
            {previewing === voiceId ? "试听中…" : "▶ 试听"}
          </button>
        ) : null}
        {list.length > 0 ? (
          <button
            type="button"
            className={`iv-btn${gridOpen ? " is-open" : ""}`}
            data-testid="iv-voice-compare"
            aria-expanded={gridOpen}
            onClick={() => setGridOpen((open) => !open)}
          >
            {gridOpen ? "收起对比" : "⇄ 对比"}
          </button>
        ) : null}
        {chosen?.bot_key ? (
          <span className="iv-voice-bot" title={`已绑定：${chosen.bot_key}`}>
            已绑 Bot
          </span>
        ) : null}
        {note ? <span className="iv-voice-note">{note}</span> : null}
      </div>
      {gridOpen && list.length > 0 ? (
        <>
          <div className="iv-voice-grid" data-testid="iv-voice-grid" role="listbox" aria-label="音色对比">
            {list.map((v) => {
              const dead = v.status === "rejected";
              return (
                <div
                  key={v.voice_id}
                  role="option"
                  aria-selected={v.voice_id === voiceId}
                  aria-disabled={dead}
                  className={`iv-voice-card${v.voice_id === voiceId ? " is-current" : ""}${dead ? " is-dead" : ""}`}
                  data-testid={`iv-voice-card-${v.voice_id}`}
                  onClick={() => {
                    if (dead) return;
                    setVoiceId(v.voice_id);
                    setGridOpen(false);
                  }}
                >
                  <div className="iv-vc-head">
                    <span className={`iv-vc-gender-${v.gender ?? "other"}`}>{genderSign(v.gender)}</span>
                    <span className="iv-vc-label">{v.label}</span>
                    <span className={`iv-vc-dot iv-vc-dot-${v.status ?? "unverified"}`} title={v.probe_message || v.status || ""} />
                  </div>
                  <div className="iv-vc-style">{v.style}</div>
                  <div className="iv-vc-actions" onClick={(e) => e.stopPropagation()}>
                    <button type="button" className="iv-btn" disabled={dead} onClick={() => void preview(v.voice_id)}>
                      {previewing === v.voice_id ? "…试听中" : "▶ 试听"}
                    </button>
                    {v.status === "unverified" ? (
                      <button type="button" className="iv-btn" onClick={() => void verify(v.voice_id)}>
                        {verifying === v.voice_id ? "验证中…" : "验证"}
                      </button>
                    ) : null}
                    {v.bot_key ? <span className="iv-voice-bot">已绑 Bot</span> : null}
                  </div>
                </div>
              );
            })}
          </div>
          <div className="iv-voice-foot">{roster !== null ? `已绑 Bot 音色 ${roster} 个 · 点卡片即选中` : "点卡片即选中 · 绑定在 Bot 档案侧生效"}</div>
        </>
      ) : null}
    </div>
  );
}
