// The blueprint chain's state and steps: editor → saved (selected id) →
// prepared plan → confirmed → run card → refreshed or cancelled. One busy
// step at a time among save, restore, prepare, submit and cancel; refresh and
// read back run beside them. Every reply is checked on arrival against what
// it was asked for: a closed panel, an edited editor or another run card
// drops it.
import { useCallback, useEffect, useRef, useState } from "react";
import type { AuditStore, PageAuditEntry } from "../../audit/auditStore";
import { errorText } from "../../bridge/errors";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { BlueprintGrant, BlueprintSummary, RunArtifact } from "../../bridge/replies";
import { filled, isPlainObject, shown } from "../../bridge/values";
import { decodeBase64, sha256Hex } from "../../lib/runs/integrity";
import { cancelStatus, cancelWithSnapshotVersion, detailStatus } from "../../lib/runs/runReads";
import {
  artifactName,
  BLUEPRINT_TEMPLATE,
  newBlueprintIdemKey,
  readBackResult,
  readPreparation,
  saveInfoText,
  VERDICT_WORDS,
  type PreparedBlueprint,
} from "./blueprintTexts";

export type BusyStep = "" | "save" | "restore" | "prepare" | "submit" | "cancel";

export interface BlueprintRunCard {
  runKey: string;
  status: string;
  origin: string;
  tenant: string;
}

interface Context {
  origin: string;
  tenant: string;
}

const PARSE_FAILED = "蓝图 JSON 解析失败（未发送）";

/** The editor's goal, empty when the text does not parse or has none. */
function editorGoal(text: string): string {
  try {
    const parsed: unknown = JSON.parse(text);
    return isPlainObject(parsed) && typeof parsed.goal === "string" ? parsed.goal : "";
  } catch {
    return "";
  }
}

export function useBlueprintChain(bridge: NativeBridge, audit: AuditStore) {
  const [editor, setEditorText] = useState("");
  const [busy, setBusyState] = useState<BusyStep>("");
  const [error, setError] = useState("");
  const [saveInfo, setSaveInfo] = useState("");
  const [list, setList] = useState<BlueprintSummary[]>([]);
  const [listNote, setListNote] = useState("");
  const [selectedId, setSelectedId] = useState("");
  const [grants, setGrants] = useState<BlueprintGrant[]>([]);
  const [grantsError, setGrantsError] = useState("");
  const [chosenGrants, setChosenGrants] = useState<string[]>([]);
  const [prepared, setPrepared] = useState<PreparedBlueprint | null>(null);
  const [prepareError, setPrepareError] = useState("");
  const [confirmed, setConfirmed] = useState(false);
  const [card, setCardState] = useState<BlueprintRunCard | null>(null);
  const [runError, setRunError] = useState("");
  const [artifacts, setArtifacts] = useState<RunArtifact[]>([]);
  const [artifactNote, setArtifactNote] = useState("");

  const open = useRef(true);
  const busyRef = useRef<BusyStep>("");
  // bumped by every change of the editor text, so a preparation asked for before it is dropped
  const edits = useRef(0);
  const cardRef = useRef<BlueprintRunCard | null>(null);
  const editorRef = useRef("");

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  const log = useCallback(
    (kind: PageAuditEntry["kind"], summary: string) => audit.append({ at: new Date().toISOString(), kind, summary }),
    [audit],
  );
  const setCard = (next: BlueprintRunCard | null) => {
    cardRef.current = next;
    setCardState(next);
  };
  const context = useCallback(async (): Promise<Context> => {
    const config = await bridge.app_get_config();
    return { origin: config.apiBaseUrl, tenant: filled(config.tenantId) ? config.tenantId : "default" };
  }, [bridge]);

  /** Runs one busy step; a step asked for while another runs is ignored. */
  const busyStep = async (step: BusyStep, body: () => Promise<void>) => {
    if (busyRef.current !== "") return;
    busyRef.current = step;
    setBusyState(step);
    try {
      await body();
    } finally {
      busyRef.current = "";
      if (open.current) setBusyState("");
    }
  };

  const dropPreparation = () => {
    setPrepared(null);
    setConfirmed(false);
  };

  const setEditor = (text: string) => {
    edits.current += 1;
    editorRef.current = text;
    setEditorText(text);
    dropPreparation();
  };

  useEffect(() => {
    void (async () => {
      try {
        const ctx = await context();
        const reply = await bridge.blueprint_grants({ baseUrl: ctx.origin, tenantId: ctx.tenant });
        if (!open.current) return;
        const items = isPlainObject(reply) && Array.isArray(reply.items) ? reply.items.filter(isPlainObject) : [];
        setGrants(items);
        setChosenGrants(items.map((g) => shown(g.grant_id)).filter((id) => id !== ""));
      } catch (err) {
        if (open.current) setGrantsError(errorText(err));
      }
    })();
  }, [bridge, context]);

  const loadList = async (ctx: Context) => {
    const reply = await bridge.blueprint_list({ baseUrl: ctx.origin, tenantId: ctx.tenant });
    if (!open.current) return;
    const items = isPlainObject(reply) && Array.isArray(reply.items) ? reply.items.filter(isPlainObject) : [];
    setList(items);
    setListNote(items.length > 0 ? `${items.length} 份蓝图（同名只露最新修订）` : "本租户暂无服务器蓝图");
  };

  const refreshList = async () => {
    setError("");
    setListNote("");
    try {
      await loadList(await context());
    } catch (err) {
      if (open.current) setError(errorText(err));
    }
  };

  const save = () =>
    busyStep("save", async () => {
      let payload: unknown;
      try {
        payload = JSON.parse(editorRef.current);
      } catch {
        setError(PARSE_FAILED);
        return;
      }
      setError("");
      setSaveInfo("");
      let ctx: Context;
      try {
        ctx = await context();
        const reply = await bridge.blueprint_save({ baseUrl: ctx.origin, tenantId: ctx.tenant, payload });
        if (!open.current) return;
        const id = shown(reply?.blueprint_id);
        setSaveInfo(saveInfoText(reply));
        if (id !== "") setSelectedId(id);
        log("authz", `蓝图已保存 ${id} 修订 ${shown(reply?.revision) || "?"}（零执行）`);
      } catch (err) {
        if (!open.current) return;
        const text = errorText(err);
        setError(text);
        log("error", `blueprint_save 失败: ${text.slice(0, 120)}`);
        return;
      }
      // the saved revision joins the list; a list that fails here leaves the last one shown
      await loadList(ctx).catch(() => undefined);
    });

  const restore = (blueprintId: string) =>
    busyStep("restore", async () => {
      setError("");
      try {
        const ctx = await context();
        const reply = await bridge.blueprint_get({ baseUrl: ctx.origin, tenantId: ctx.tenant, blueprintId });
        if (!open.current) return;
        if (!isPlainObject(reply) || !isPlainObject(reply.payload)) {
          setError("恢复响应缺 payload（拒猜）");
          return;
        }
        const id = filled(reply.blueprint_id) ? reply.blueprint_id : blueprintId;
        setEditor(JSON.stringify(reply.payload, null, 2));
        setSelectedId(id);
        log("api_summary", `蓝图已恢复 ${id} 修订 ${shown(reply.revision) || "?"}`);
      } catch (err) {
        if (open.current) setError(errorText(err));
      }
    });

  const prepare = () =>
    busyStep("prepare", async () => {
      const blueprintId = selectedId;
      const asked = edits.current;
      setPrepared(null);
      setPrepareError("");
      setConfirmed(false);
      const fail = (text: string) => {
        setPrepareError(text);
        log("error", `blueprint_prepare 被拒: ${text.slice(0, 120)}`);
      };
      try {
        const idemKey = newBlueprintIdemKey();
        const ctx = await context();
        const reply = await bridge.blueprint_prepare({ baseUrl: ctx.origin, tenantId: ctx.tenant, blueprintId });
        // an edit while the server prepared makes this plan one of a text no longer shown
        if (!open.current || edits.current !== asked) return;
        const read = readPreparation(reply, { blueprintId, goal: editorGoal(editorRef.current), tenant: ctx.tenant, origin: ctx.origin, idemKey });
        if ("error" in read) {
          fail(read.error);
          return;
        }
        setPrepared(read.prepared);
        log("authz", `蓝图受信准备 ${read.prepared.preparedId.slice(0, 16)}…（${read.prepared.steps.length} 步冻结·零执行零扣费）`);
      } catch (err) {
        if (open.current && edits.current === asked) fail(errorText(err));
      }
    });

  const submit = () =>
    busyStep("submit", async () => {
      const plan = prepared;
      if (!plan || !confirmed) return;
      setRunError("");
      try {
        const reply = await bridge.task_submit({
          baseUrl: plan.origin,
          tenantId: plan.tenant,
          goalText: plan.goal || `蓝图 ${plan.blueprintId}`,
          idemKey: plan.idemKey,
          preparedId: plan.preparedId,
          ...(chosenGrants.length > 0 ? { grantRefs: chosenGrants } : {}),
          background: true,
        });
        if (!open.current) return;
        if (!isPlainObject(reply) || !filled(reply.run_key)) {
          setRunError(`提交响应无 run_key：${(JSON.stringify(reply) ?? String(reply)).slice(0, 120)}`);
          return;
        }
        // the plan is spent on this card; a new preparation shows beside it and replaces it once submitted
        setPrepared(null);
        setConfirmed(false);
        setCard({ runKey: reply.run_key, status: shown(reply.status), origin: plan.origin, tenant: plan.tenant });
        setArtifacts([]);
        setArtifactNote("");
        log(
          "intent",
          `蓝图任务已提交 run ${reply.run_key}（prepared ${plan.preparedId.slice(0, 16)}…·幂等 ${plan.idemKey.slice(0, 14)}…${reply.deduplicated === true ? "·命中原 run" : ""}）`,
        );
      } catch (err) {
        if (open.current) setRunError(errorText(err));
      }
    });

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

  const toggleGrant = (id: string, on: boolean) => setChosenGrants((ids) => (on ? [...ids.filter((g) => g !== id), id] : ids.filter((g) => g !== id)));

  return {
    editor,
    setEditor,
    fillTemplate: () => setEditor(JSON.stringify(BLUEPRINT_TEMPLATE, null, 2)),
    busy,
    error,
    saveInfo,
    list,
    listNote,
    selectedId,
    grants,
    grantsError,
    chosenGrants,
    toggleGrant,
    prepared,
    prepareError,
    confirmed,
    setConfirmed,
    card,
    runError,
    artifacts,
    artifactNote,
    save,
    refreshList,
    restore,
    prepare,
    submit,
    refresh,
    cancel,
    readBack,
  };
}

export type BlueprintChain = ReturnType<typeof useBlueprintChain>;
