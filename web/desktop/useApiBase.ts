// The service's API base: the field's text, what the console's trust gate
// makes of the saved base, and the note beside the field (why a text is
// refused, what a save or the stored base means).
import { useState } from "react";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { ApiBaseTrust } from "../bridge/replies";
import { refusedBase, SAVED, savedNote, storedNote, type FieldNote } from "./apiBaseNote";
import { useStillMounted } from "../lib/mounted/useStillMounted";

export interface ApiBase {
  text: string;
  setText(text: string): void;
  /** a new note object for every save, so each refusal moves the focus again */
  note: FieldNote | null;
  /** what the gate makes of the saved base, as last read */
  trust: ApiBaseTrust | null;
  save(): Promise<void>;
  /** the base the settings hold as the tab opens */
  stored(base: string): void;
}

export function useApiBase(bridge: NativeBridge): ApiBase {
  const [text, setBaseText] = useState("");
  const [note, setNote] = useState<FieldNote | null>(null);
  const [trust, setTrust] = useState<ApiBaseTrust | null>(null);
  const open = useStillMounted();

  const stored = (base: string) => {
    setBaseText(base);
    // a stored base the console will not call says so at once, unless a save spoke first
    bridge
      .api_base_trust()
      .then((judged) => {
        if (!open.current) return;
        setTrust((now) => now ?? judged);
        setNote((now) => now ?? storedNote(judged));
      })
      .catch(() => undefined);
  };

  // editing the text takes back a refusal of the text before it
  const setText = (next: string) => {
    setBaseText(next);
    setNote((now) => (now?.tone === "error" ? null : now));
  };

  const save = async () => {
    const base = text.trim();
    // the console is asked first what it makes of the text: it is not saved when a start would not keep it,
    // nor, over http, where the gate would not call it
    const judged = await bridge.api_base_trust(base).catch(() => null);
    if (!open.current) return;
    const refused = refusedBase(base, judged);
    if (refused !== undefined) {
      setNote({ tone: "error", text: refused });
      return;
    }
    try {
      await bridge.app_set_config({ apiBaseUrl: base });
    } catch (err) {
      if (open.current) setNote({ tone: "error", text: `保存失败：${errorText(err).slice(0, 80)}` });
      return;
    }
    if (!open.current) return;
    setBaseText(base);
    const saved = await bridge.api_base_trust().catch(() => null);
    if (!open.current) return;
    setTrust(saved);
    setNote(saved ? savedNote(saved, base) : { tone: "ok", text: SAVED });
  };

  return { text, setText, note, trust, save, stored };
}
