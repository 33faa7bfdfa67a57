import type { Voice } from "../lib/interview/types";
import type { VoicesView } from "./useVoices";

export const genderSign = (gender?: string) => (gender === "female" ? "♀" : "♂");

interface VoiceCardProps {
  voice: Voice;
  current: boolean;
  voices: VoicesView;
  onChoose: () => void;
}

/** One voice side by side with the others: chosen by a click, heard, verified. */
function VoiceCard({ voice: v, current, voices, onChoose }: VoiceCardProps) {
  const dead = v.status === "rejected";
  return (
    <div
      role="option"
      aria-selected={current}
      aria-disabled={dead}
      className={`iv-voice-card${current ? " is-current" : ""}${dead ? " is-dead" : ""}`}
      data-testid={`iv-voice-card-${v.voice_id}`}
      onClick={() => {
        if (!dead) onChoose();
      }}
    >
      <div className="iv-vc-head">
        <span className={`iv-vc-gender-${v.gender ?? "other"}`}>{genderSign(v.gender)}</span>
        <span className="iv-vc-label">{v.label}</span>
        <span className={`iv-vc-dot iv-vc-dot-${v.status ?? "unverified"}`} title={v.probe_message || v.status || ""} />
      </div>
      <div className="iv-vc-style">{v.style}</div>
      <div className="iv-vc-actions" onClick={(e) => e.stopPropagation()}>
        <button type="button" className="iv-btn" disabled={dead} onClick={() => void voices.preview(v.voice_id)}>
          {voices.previewing === v.voice_id ? "…试听中" : "▶ 试听"}
        </button>
        {v.status === "unverified" ? (
          <button type="button" className="iv-btn" onClick={() => void voices.verify(v.voice_id)}>
            {voices.verifying === v.voice_id ? "验证中…" : "验证"}
          </button>
        ) : null}
        {v.bot_key ? <span className="iv-voice-bot">已绑 Bot</span> : null}
      </div>
    </div>
  );
}

interface VoiceGridProps {
  voices: VoicesView;
  voiceId: string | null;
  roster: number | null;
  onChoose: (voiceId: string) => void;
}

/** The voices compared side by side, and how many are bound to a bot. */
export function VoiceGrid({ voices, voiceId, roster, onChoose }: VoiceGridProps) {
  return (
    <>
      <div className="iv-voice-grid" data-testid="iv-voice-grid" role="listbox" aria-label="音色对比">
        {voices.list.map((v) => (
          <VoiceCard key={v.voice_id} voice={v} current={v.voice_id === voiceId} voices={voices} onChoose={() => onChoose(v.voice_id)} />
        ))}
      </div>
      <div className="iv-voice-foot">{roster !== null ? `已绑 Bot 音色 ${roster} 个 · 点卡片即选中` : "点卡片即选中 · 绑定在 Bot 档案侧生效"}</div>
    </>
  );
}
