import { useState } from "react";
import type { RequestBridge } from "../lib/interview/routes";
import { useVoiceRoster, useVoices } from "./useVoices";
import { genderSign, VoiceGrid } from "./VoiceGrid";

export interface VoiceBarProps {
  bridge: RequestBridge;
  voiceId: string | null;
  setVoiceId: (voiceId: string | null) => void;
}

/** The assistant's voice: chosen from a list, heard, and compared side by side. */
export function VoiceBar({ bridge, voiceId, setVoiceId }: VoiceBarProps) {
  const voices = useVoices(bridge);
  const { list, defaultLabel, note, previewing, preview } = voices;
  const [gridOpen, setGridOpen] = useState(false);
  const roster = useVoiceRoster(bridge, gridOpen);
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
        <VoiceGrid
          voices={voices}
          voiceId={voiceId}
          roster={roster}
          onChoose={(id) => {
            setVoiceId(id);
            setGridOpen(false);
          }}
        />
      ) : null}
    </div>
  );
}
