import type { Voice } from "../lib/interview/types";
import type { Member } from "./caoApi";
import { roleLabel } from "./labels";

/** The project's AI members, each with the voice it speaks in; no voice can be changed while an action runs. */
export function TeamSection({
  members,
  voices,
  busy,
  setVoice,
}: {
  members: readonly Member[];
  voices: readonly Voice[];
  busy: boolean;
  setVoice: (member: string | number, voiceId: string) => Promise<void>;
}) {
  return (
    <section className="cao-section">
      <h4>
        👥 员工团队 <span className="cao-faint">（下拉可给员工配 T17 声音）</span>
      </h4>
      <div className="cao-members">
        {members.map((m) => (
          <div key={String(m.id)} className="cao-member">
            <b>{roleLabel(m.role)}</b> {m.voice_id ? "🔊" : "·"} {m.name}
            <select data-testid={`cao-voice-${m.id}`} value={m.voice_id ?? ""} disabled={busy} onChange={(e) => void setVoice(m.id, e.target.value)}>
              <option value="">未配音色</option>
              {voices
                .filter((v) => v.status !== "rejected")
                .map((v) => (
                  <option key={v.voice_id} value={v.voice_id}>
                    {v.label}
                  </option>
                ))}
            </select>
          </div>
        ))}
      </div>
    </section>
  );
}
