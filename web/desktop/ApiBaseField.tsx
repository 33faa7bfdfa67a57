// The service address row: the field with its save button, the note about
// what was typed or saved (a refusal keeps the focus at the field), and where
// the saved base points.
import { useEffect, useRef } from "react";
import { CLOUD_API_BASE } from "../bridge/cloudPreview";
import { baseKind, type FieldNote } from "./apiBaseNote";
import type { ApiBase } from "./useApiBase";

const NOTE_TONES: Readonly<Record<FieldNote["tone"], string>> = { ok: "orvd-tone-green", warn: "orvd-tone-orange", error: "orvd-tone-red" };

function BaseNote({ note }: { note: FieldNote }) {
  return (
    <div id="orvd-api-base-note" className={`orvd-field-note ${NOTE_TONES[note.tone]}`} role={note.tone === "ok" ? "status" : "alert"} data-testid="orvd-api-base-note">
      {note.text}
    </div>
  );
}

export function ApiBaseField({ base }: { base: ApiBase }) {
  const field = useRef<HTMLInputElement>(null);
  const refused = base.note?.tone === "error";
  // a refused text keeps the person at the field it is about
  useEffect(() => {
    if (base.note?.tone === "error") field.current?.focus();
  }, [base.note]);
  const kind = base.trust && baseKind(base.trust);
  return (
    <>
      <div className="orvd-conn-row">
        <label className="orvd-label" htmlFor="orvd-api-base">
          服务地址{" "}
        </label>
        <input
          id="orvd-api-base"
          ref={field}
          className="orvd-field"
          data-testid="orvd-api-base"
          aria-invalid={refused}
          aria-describedby={base.note ? "orvd-api-base-note" : undefined}
          size={38}
          placeholder={CLOUD_API_BASE}
          value={base.text}
          onChange={(e) => base.setText(e.target.value)}
        />
        <button type="button" className="orvd-btn" data-testid="orvd-api-base-save" onClick={() => void base.save()}>
          保存地址
        </button>
      </div>
      {base.note && <BaseNote note={base.note} />}
      {kind && (
        <div className="orvd-note" data-testid="orvd-api-base-kind">
          {kind}
        </div>
      )}
    </>
  );
}
