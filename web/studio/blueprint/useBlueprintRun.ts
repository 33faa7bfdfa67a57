// The run card of a submitted blueprint: refreshed, cancelled, its artifacts
// read back and checked. A reply for another card than the one shown is dropped.
import { useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { RunArtifact } from "../../bridge/replies";
import { filled, isPlainObject, shown } from "../../bridge/values";
import { decodeBase64, sha256Hex } from "../../lib/runs/integrity";
import { cancelStatus, cancelWithSnapshotVersion, detailStatus } from "../../lib/runs/runReads";
import { artifactName, readBackResult, VERDICT_WORDS } from "./blueprintTexts";
import type { ChainBase } from "./chainBase";

export interface BlueprintRunCard {
  runKey: string;
  status: string;
  origin: string;
  tenant: string;
}

export function useBlueprintRun({ bridge, open, log, busyStep }: ChainBase) {
  const [card, setCardState] = useState<BlueprintRunCard | null>(null);
  const [runError, setRunError] = useState("");
  const [artifacts, setArtifacts] = useState<RunArtifact[]>([]);
  const [artifactNote, setArtifactNote] = useState("");
  const cardRef = useRef<BlueprintRunCard | null>(null);

  const setCard = (next: BlueprintRunCard | null) => {
    cardRef.current = next;
    setCardState(next);
  };

  /** A submission's new card, without the artifacts of the one before. */
  const show = (next: BlueprintRunCard) => {
    setCard(next);
    setArtifacts([]);
    setArtifactNote("");
  };

  /** Whether a reply for `asked` may still change the card shown. */
  const current = (asked: BlueprintRunCard) => open.current && cardRef.current?.runKey === asked.runKey && cardRef.current.tenant === asked.tenant;

  const refresh = async () => {
    const asked = cardRef.current;
    if (!asked) return;
    setRunError("");
    const args = { baseUrl: asked.origin, tenantId: asked.tenant, runKey: asked.runKey };
    try {
      const detail = await bridge.run_detail(args);
      if (current(asked)) setCard({ ...(cardRef.current as BlueprintRunCard), status: detailStatus(detail) });
    } catch (err) {
      if (current(asked)) setRunError(errorText(err));
    }
    try {
      const reply = await bridge.run_artifacts(args);
      if (current(asked)) setArtifacts(isPlainObject(reply) && Array.isArray(reply.artifacts) ? reply.artifacts.filter(isPlainObject) : []);
    } catch (err) {
      if (current(asked)) setRunError(errorText(err));
    }
  };

  const cancel = () =>
    busyStep("cancel", async () => {
      const asked = cardRef.current;
      if (!asked) return;
      setRunError("");
      try {
        const reply = await cancelWithSnapshotVersion(bridge, asked);
        if (!current(asked)) return;
        setCard({ ...asked, status: cancelStatus(reply) });
        log("intent", `蓝图任务取消请求 ${asked.runKey}（在途副作用如实保留）`);
      } catch (err) {
        if (current(asked)) setRunError(errorText(err));
      }
    });

  const readBack = async (entry: RunArtifact, index: number) => {
    const asked = cardRef.current;
    if (!asked || !filled(entry.artifact_id)) return;
    const name = artifactName(entry, index);
    try {
      const reply = await bridge.artifact_content({ baseUrl: asked.origin, tenantId: asked.tenant, runKey: asked.runKey, artifactId: entry.artifact_id });
      if (!isPlainObject(reply) || !filled(reply.data_b64)) throw new Error("产物内容为空");
      const bytes = decodeBase64(reply.data_b64);
      const subtle = globalThis.crypto?.subtle;
      const local = subtle ? await sha256Hex(subtle, bytes) : shown(reply.sha256);
      if (!current(asked)) return;
      const { note, verdict } = readBackResult({ name, bytes: bytes.length, mime: shown(reply.mime), recorded: entry.recorded_sha256, local });
      setArtifactNote(note);
      log("verification", `蓝图产物读回 ${name}（${bytes.length}B·核对 ${VERDICT_WORDS[verdict]}）`);
    } catch (err) {
      if (current(asked)) setArtifactNote(`产物读回失败：${errorText(err).slice(0, 160)}`);
    }
  };

  return { card, runError, setRunError, artifacts, artifactNote, show, refresh, cancel, readBack };
}
