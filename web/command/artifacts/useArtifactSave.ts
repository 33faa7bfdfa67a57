// The save of one artifact at a time: an artifact whose content changed waits
// for a confirmation first; the receipt of the last save stays shown.
import { useState } from "react";
import type { AuditStore } from "../../audit/auditStore";
import { errorText } from "../../bridge/errors";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { RunArtifact } from "../../bridge/replies";
import type { RuntimeId } from "../../bridge/runtime";
import { integrityOf } from "../../lib/runs/integrity";
import type { RunCard } from "../revision";
import { saveInBrowser, saveOnDesktop, type SaveReceipt } from "./saveArtifact";

export interface SaveTarget {
  bridge: Pick<NativeBridge, "artifact_save" | "artifact_content">;
  audit: AuditStore;
  runtime: RuntimeId;
  card: RunCard | null;
  onError(text: string): void;
}

export const artifactKey = (entry: RunArtifact, index: number) => entry.artifact_id ?? String(index);

export function useArtifactSave({ bridge, audit, runtime, card, onError }: SaveTarget) {
  const [receipt, setReceipt] = useState<SaveReceipt | null>(null);
  /** the key of the changed artifact whose save waits for a confirmation */
  const [confirming, setConfirming] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const save = async (entry: RunArtifact, index: number, acceptChanged: boolean) => {
    if (!card || saving) return;
    if (integrityOf(entry) === "changed" && !acceptChanged) {
      setConfirming(artifactKey(entry, index));
      return;
    }
    setSaving(true);
    setReceipt(null);
    onError("");
    const request = { bridge, audit, card, entry, index, acceptChanged };
    try {
      setReceipt(await (runtime === "deskhost" ? saveOnDesktop(request) : saveInBrowser(request)));
    } catch (err) {
      const text = errorText(err);
      if (runtime === "deskhost") setReceipt({ result: "error", error: text.slice(0, 200) });
      onError(text);
    } finally {
      setSaving(false);
    }
  };

  return { receipt, confirming, setConfirming, saving, save };
}

export type ArtifactSave = ReturnType<typeof useArtifactSave>;
