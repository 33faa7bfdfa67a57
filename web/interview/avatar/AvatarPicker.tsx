// Switches the interview's avatar persona: a toggle with the current name and
// a list of the personas with their pictures, and the models' credit line.
import { useEffect, useState } from "react";
import { AVATAR_CREDIT } from "./credits";
import { BUILTIN_PERSONAS, findPersona, type AvatarPersona } from "./personas";

export interface AvatarPickerProps {
  value?: string | null;
  onChange: (id: string) => void;
  avatars: readonly AvatarPersona[];
}

const THUMB_BACKGROUNDS: Readonly<Record<string, string>> = {
  velka: "linear-gradient(135deg, #3e5c8a, #26364f)",
  tovan: "linear-gradient(135deg, #4a4f5c, #2c2f38)",
  brisna: "linear-gradient(135deg, #4d7a6a, #2e4a41)",
};

const GENDER_SIGNS = { female: "女", male: "男", other: "🧑" } as const;

export function AvatarPicker({ value, onChange, avatars }: AvatarPickerProps) {
  const list = avatars.length > 0 ? avatars : BUILTIN_PERSONAS;
  const current = findPersona(list, value);
  const [open, setOpen] = useState(false);
  // a picture that failed once is not asked for again while the picker lives
  const [failed, setFailed] = useState<ReadonlySet<string>>(() => new Set());

  useEffect(() => {
    if (!open) return;
    // the open bar closes with Esc, as every popover does
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      setOpen(false);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open]);

  return (
    <div className="iv-avatarpicker">
      <button type="button" className="iv-btn iv-btn-ghost" data-testid="iv-avatar-toggle" aria-describedby="iv-avatar-tip" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        {`⚙ 形象：${current.label.split(" ")[0]}`}
      </button>
      {/* the page's own tip, above the button: a system tooltip drops over the input bar's 发送 */}
      <span className="iv-avatar-tip" id="iv-avatar-tip" role="tooltip" data-testid="iv-avatar-tip">
        切换数字人形象
      </span>
      {open && (
        <div className="iv-avatarbar" role="listbox" data-testid="iv-avatarbar" aria-label="数字人形象">
          {list.map((p) => {
            const chosen = p.id === current.id;
            const picture = p.preview && !failed.has(p.id);
            return (
              <div
                key={p.id}
                role="option"
                tabIndex={0}
                aria-selected={chosen}
                className={chosen ? "iv-voice-card is-current" : "iv-voice-card"}
                data-testid={`iv-avatar-${p.id}`}
                onClick={() => {
                  onChange(p.id);
                  setOpen(false);
                }}
                onKeyDown={(e) => {
                  if (e.key !== "Enter" && e.key !== " ") return;
                  e.preventDefault();
                  onChange(p.id);
                  setOpen(false);
                }}
              >
                <span className="iv-avatar-thumb" style={{ background: THUMB_BACKGROUNDS[p.id] ?? "#333" }}>
                  {picture ? <img src={`/avatars/${p.preview}`} alt="" loading="lazy" onError={() => setFailed((f) => new Set(f).add(p.id))} /> : GENDER_SIGNS[p.gender]}
                </span>
                <span className="iv-avatar-text">
                  <span className="iv-avatar-label">
                    {p.label}
                    <span className="iv-avatar-tier">{p.tier === "prototype" ? "原型" : "正式"}</span>
                  </span>
                  <span className="iv-avatar-style">{p.style}</span>
                </span>
                {chosen && <span className="iv-avatar-check">✓</span>}
              </div>
            );
          })}
          <div className="iv-avatar-credit">{AVATAR_CREDIT}</div>
        </div>
      )}
    </div>
  );
}
