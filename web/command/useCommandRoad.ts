// The command road's state and steps: preview → (capability choice) →
// trusted preparation → submission → run card → refresh, cancel or recall.
// The road (revision counter, frozen revision, preparation, card) lives in a
// ref as well as in state, so a reply can tell when it arrives whether the
// revision it was asked for is still the current one.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import type { AuditStore, PageAuditEntry } from "../audit/auditStore";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { PlanPreviewReply, RunArtifact } from "../bridge/replies";
import { filled, shown } from "../bridge/values";
import { buildFixtureCatalog } from "../lib/capabilities/capabilityFixture";
import { planFromRules } from "../lib/capabilities/rulePlanner";
import { cancelStatus, cancelWithSnapshotVersion, detailStatus } from "../lib/runs/runReads";
import { catalogOptions, settleCapability, type CapabilityOption } from "./capabilityChoice";
import { referenceText, type EvidenceSeed } from "./evidence";
import { checkPreparation, preparationAudit } from "./preparation";
import { canSubmit, contextKey, isStale, newIdemKey, nextRevision, observe, revisionKey, startRoad, type Road, type RunCard } from "./revision";
import { checkRunKey } from "./runs";
import { sample, type SampleId } from "./samples";

export interface RoadInput {
  bridge: NativeBridge;
  audit: AuditStore;
  dataMode: string;
  tenant: string;
  goalSeed?: string;
  evidenceSeed?: EvidenceSeed | null;
}

export interface Draft {
  goal: string;
  inputs: string;
  grants: string;
}

export const isRealMode = (mode: string) => mode === "controlled" || mode === "live";

const RECALL_NEEDS_CONTEXT = "找回 run 需先在当前租户生成一次预览（建立上下文）";

/** A flag readable at once by the step that set it, shown by the next render. */
function useBusy(): [boolean, { readonly current: boolean }, (on: boolean) => void] {
  const ref = useRef(false);
  const [busy, setBusy] = useState(false);
  const set = useCallback((on: boolean) => {
    ref.current = on;
    setBusy(on);
  }, []);
  return [busy, ref, set];
}


export function useCommandRoad({ bridge, audit, dataMode, tenant, goalSeed, evidenceSeed }: RoadInput) {
  const real = isRealMode(dataMode);
  const [draft, setDraftState] = useState<Draft>({ goal: "", inputs: "", grants: "" });
  const draftRef = useRef(draft);
  const keyOf = (d: Draft) => revisionKey(d.goal, d.inputs, d.grants, tenant, dataMode);
  const context = contextKey(tenant, dataMode);
  const [road, setRoadState] = useState<Road>(() => startRoad(keyOf(draft), context));
  const roadRef = useRef(road);
  const setRoad = useCallback((next: Road) => {
    if (next === roadRef.current) return;
    roadRef.current = next;
    setRoadState(next);
  }, []);

  const [plan, setPlan] = useState<PlanPreviewReply | null>(null);
  const [previewBusy, previewBusyRef, setPreviewBusy] = useBusy();
  const [previewError, setPreviewError] = useState("");
  const [capNote, setCapNote] = useState("");
  const [options, setOptions] = useState<CapabilityOption[]>([]);
  const [selectionRequired, setSelectionRequired] = useState(false);
  const [replaced, setReplaced] = useState(false);
  const [prepareBusy, prepareBusyRef, setPrepareBusy] = useBusy();
  const [prepareError, setPrepareError] = useState("");
  const [submitBusy, submitBusyRef, setSubmitBusy] = useBusy();
  const [submitError, setSubmitError] = useState("");
  const [recallInput, setRecallInput] = useState("");
  const [artifacts, setArtifacts] = useState<RunArtifact[]>([]);
  const [artifactsError, setArtifactsError] = useState("");
  const [locateText, setLocateText] = useState("");
  const [sampleNote, setSampleNote] = useState("");
  // raised by every run lookup and every reset, so an older lookup's reply is dropped
  const lookup = useRef(0);

  const note = useCallback(
    (kind: PageAuditEntry["kind"], summary: string) => audit.append({ at: new Date().toISOString(), kind, summary }),
    [audit],
  );

  // A tenant or mode change reaches the road here, before anything paints;
  // edits reach it at once (editDraft).
  const currentKey = keyOf(draft);
  useLayoutEffect(() => {
    if (context !== roadRef.current.seenContext) {
      lookup.current++;
      // a plan of another mode or tenant is not shown: a demo plan never stands in a real mode
      setPlan(null);
      setCapNote("");
      setOptions([]);
      setSelectionRequired(false);
      setReplaced(false);
      setPrepareError("");
    }
    setRoad(observe(roadRef.current, currentKey, context));
  }, [currentKey, context, setRoad]);

  const editDraft = (patch: Partial<Draft>) => {
    const next = { ...draftRef.current, ...patch };
    draftRef.current = next;
    setDraftState(next);
    setRoad(observe(roadRef.current, keyOf(next), context));
  };

  /** A card for another run drops the artifact list of the one before. */
  const showCard = (card: RunCard | null) => {
    if (card?.runKey !== roadRef.current.card?.runKey) {
      setArtifacts([]);
      setArtifactsError("");
    }
    setRoad({ ...roadRef.current, card });
  };

  useEffect(() => {
    if (goalSeed) editDraft({ goal: goalSeed });
    // only a new seed replaces the goal, not a re-render
  }, [goalSeed]);

  const previewGoal = async () => {
    const goal = draftRef.current.goal.trim();
    if (!goal || previewBusyRef.current) return;
    if (!real) {
      setPreviewError("");
      setPlan(planFromRules(goal, buildFixtureCatalog()));
      note("intent", `命令意图生成（本地演示规划·仅预览不执行）: ${goal.slice(0, 60)}`);
      return;
    }
    setPreviewBusy(true);
    setPreviewError("");
    setRoad(nextRevision(roadRef.current));
    const generation = roadRef.current.generation;
    const inputs = draftRef.current.inputs.trim();
    try {
      const idemKey = newIdemKey("d15-");
      const config = await bridge.app_get_config();
      const [preview, catalog] = await Promise.all([
        bridge.capability_plan_preview({ baseUrl: config.apiBaseUrl, goalText: goal }),
        bridge.capability_catalog({ baseUrl: config.apiBaseUrl }).catch(() => undefined),
      ]);
      if (roadRef.current.generation !== generation) return;
      const settled = settleCapability(preview, catalogOptions(catalog?.bricks));
      setPlan(preview);
      setCapNote(settled.note);
      setOptions(settled.options);
      setSelectionRequired(settled.selectionRequired);
      setReplaced(false);
      const capability = settled.capability;
      setRoad({
        ...roadRef.current,
        frozen: { generation, idemKey, goal, inputs, tenant: config.tenantId || "demo-tenant", origin: config.apiBaseUrl, capability },
      });
      note("intent", `命令意图生成（A 真实规划·冻结修订 g${generation}${capability ? `·能力 ${capability.name}@${capability.version}` : "·无能力引用"}）: ${goal.slice(0, 60)}`);
    } catch (err) {
      if (roadRef.current.generation !== generation) return;
      const text = errorText(err);
      setPlan(null);
      setRoad({ ...roadRef.current, frozen: null });
      setPreviewError(text);
      note("error", `真实 plan-preview 失败: ${text.slice(0, 120)}`);
    } finally {
      setPreviewBusy(false);
    }
  };

  const selectCapability = async (option: CapabilityOption) => {
    const goal = draftRef.current.goal.trim();
    if (!goal) {
      setCapNote("请先输入目标文字再选择能力");
      return;
    }
    const keyBefore = roadRef.current.seenKey;
    let config;
    try {
      config = await bridge.app_get_config();
    } catch (err) {
      setCapNote(`能力选择失败（配置不可得）: ${errorText(err).slice(0, 80)}`);
      return;
    }
    if (roadRef.current.seenKey !== keyBefore) return;
    let idemKey: string;
    try {
      idemKey = newIdemKey("d26-");
    } catch (err) {
      setCapNote(`能力选择失败: ${errorText(err).slice(0, 80)}`);
      return;
    }
    const advanced = nextRevision(roadRef.current);
    const generation = advanced.generation;
    const capability = { name: option.id, version: option.version, ...(option.digest ? { digest: option.digest } : {}) };
    setRoad({
      ...advanced,
      frozen: { generation, idemKey, goal, inputs: draftRef.current.inputs.trim(), tenant: config.tenantId || "demo-tenant", origin: config.apiBaseUrl, capability },
    });
    setReplaced(true);
    setPrepareError("");
    setCapNote(`已显式选择已登记能力 ${option.id}@${option.version}（新修订 g${generation}）——原通用建议已替换且不可再用于执行；受信准备与确认提交以本合同为准`);
    note("intent", `显式选择已登记能力 ${option.id}@${option.version}（新修订 g${generation}，替换原通用建议）: ${goal.slice(0, 50)}`);
  };

  const prepareTask = async () => {
    const current = roadRef.current;
    const frozen = current.frozen;
    // a stale revision's content is no longer what the user sees: it is not prepared
    if (!frozen?.capability || prepareBusyRef.current || isStale(current)) return;
    const generation = current.generation;
    setPrepareBusy(true);
    setPrepareError("");
    try {
      let inputs: Record<string, unknown>;
      try {
        inputs = frozen.inputs ? JSON.parse(frozen.inputs) : {};
      } catch {
        setPrepareError("输入 JSON 解析失败");
        return;
      }
      const reply = await bridge.task_prepare({ baseUrl: frozen.origin, tenantId: frozen.tenant, capability: frozen.capability, inputs });
      if (roadRef.current.generation !== generation) return;
      const checked = checkPreparation(reply, { chosen: frozen.capability, inputs, generation, tenant: frozen.tenant });
      if ("error" in checked) {
        setPrepareError(checked.error);
        return;
      }
      setRoad({ ...roadRef.current, prepared: checked.contract });
      note("authz", preparationAudit(checked.contract));
    } catch (err) {
      if (roadRef.current.generation === generation) setPrepareError(errorText(err));
    } finally {
      setPrepareBusy(false);
    }
  };

  const submitTask = async () => {
    const current = roadRef.current;
    if (!real || !canSubmit(current) || submitBusyRef.current) return;
    const frozen = current.frozen!;
    const prepared = current.prepared!;
    const generation = current.generation;
    // the revision moved on, or another tenant's context replaced it, while the reply was under way
    const late = () => roadRef.current.generation !== generation || roadRef.current.frozen?.tenant !== frozen.tenant;
    const lateNote = () => note("api_summary", `提交响应迟到（修订 g${generation} 已失效），不写任务卡`);
    setSubmitBusy(true);
    setSubmitError("");
    try {
      if (frozen.inputs) {
        try {
          JSON.parse(frozen.inputs);
        } catch {
          setSubmitError("冻结输入 JSON 解析失败");
          return;
        }
      }
      const reply = await bridge.task_submit({
        baseUrl: frozen.origin,
        tenantId: frozen.tenant,
        goalText: frozen.goal,
        idemKey: frozen.idemKey,
        preparedId: prepared.preparedId,
        background: true,
      });
      if (late()) {
        lateNote();
        return;
      }
      if (!filled(reply?.run_key)) {
        setSubmitError(`提交响应无 run_key：${(JSON.stringify(reply) ?? String(reply)).slice(0, 120)}`);
        return;
      }
      const runKey = reply.run_key;
      showCard({
        runKey,
        status: shown(reply.status),
        goal: frozen.goal,
        at: new Date().toISOString(),
        tenant: frozen.tenant,
        origin: frozen.origin,
        generation,
        idemKey: frozen.idemKey,
      });
      note("intent", `任务已提交 run ${runKey}（租户 ${frozen.tenant}·幂等 ${frozen.idemKey}${reply.deduplicated === true ? "·命中原 run" : ""}）`);
    } catch (err) {
      if (late()) {
        lateNote();
        return;
      }
      const text = errorText(err);
      // the frozen revision and its key stay: a retry asks for the run this key already made
      setSubmitError(text);
      note("error", `task_submit 失败（冻结键 ${frozen.idemKey} 保留，重试回原 run）: ${text.slice(0, 100)}`);
    } finally {
      setSubmitBusy(false);
    }
  };

  const cancelRun = async () => {
    const card = roadRef.current.card;
    if (!card || submitBusyRef.current) return;
    setSubmitBusy(true);
    setSubmitError("");
    try {
      const reply = await cancelWithSnapshotVersion(bridge, card);
      const onCard = roadRef.current.card;
      if (onCard?.runKey === card.runKey) setRoad({ ...roadRef.current, card: { ...onCard, status: cancelStatus(reply) } });
      note("intent", `任务取消请求 ${card.runKey} → ${filled(reply?.status) ? reply.status : "?"}（在途副作用如实保留）`);
    } catch (err) {
      setSubmitError(errorText(err));
    } finally {
      setSubmitBusy(false);
    }
  };

  /** Detail and artifacts of one run, asked for together; the card follows the detail. */
  const readRun = async (runKey: string, origin: string, runTenant: string) => {
    const args = { baseUrl: origin, tenantId: runTenant, runKey };
    const [detail, list] = await Promise.allSettled([bridge.run_detail(args), bridge.run_artifacts(args)]);
    return { detail, list };
  };

  const recallRun = async (typed = "") => {
    const given = typed.trim();
    const { card, frozen } = roadRef.current;
    const runKey = given || card?.runKey || "";
    if (!runKey || submitBusyRef.current) return;
    const refused = given ? checkRunKey(given) : undefined;
    if (refused) {
      setSubmitError(refused);
      return;
    }
    if (!card && !frozen) {
      setSubmitError(RECALL_NEEDS_CONTEXT);
      return;
    }
    const origin = card?.origin ?? frozen?.origin;
    const runTenant = card?.tenant ?? frozen?.tenant;
    if (!origin || !runTenant) {
      setSubmitError("缺少任务上下文");
      return;
    }
    const token = ++lookup.current;
    setSubmitBusy(true);
    setSubmitError("");
    setArtifacts([]);
    setArtifactsError("");
    setRecallInput(runKey);
    try {
      const { detail, list } = await readRun(runKey, origin, runTenant);
      if (token !== lookup.current) return;
      if (detail.status === "fulfilled") {
        const status = detailStatus(detail.value);
        const onCard = roadRef.current.card;
        setRoad({
          ...roadRef.current,
          card:
            onCard?.runKey === runKey
              ? { ...onCard, status }
              : { runKey, status, goal: runKey, at: new Date().toISOString(), tenant: runTenant, origin, generation: onCard?.generation ?? -1, idemKey: onCard?.idemKey ?? "(找回)" },
        });
      } else {
        setSubmitError(errorText(detail.reason));
      }
      if (list.status === "fulfilled") setArtifacts(list.value?.artifacts ?? []);
      else setArtifactsError(errorText(list.reason));
    } finally {
      setSubmitBusy(false);
    }
  };

  useEffect(() => {
    if (!evidenceSeed) return undefined;
    const ref = referenceText(evidenceSeed);
    const runKey = evidenceSeed.runKey;
    if (!runKey) {
      setLocateText(`证据定位：${ref || `证据 ID ${evidenceSeed.evidenceId || "未知"}`}（无关联 run——请经任务详情按证据 ID 查询）`);
      return undefined;
    }
    let cancelled = false;
    const shortKey = runKey.slice(0, 44);
    setLocateText(`证据定位：${ref || "按 run"} → 正在找回 run ${shortKey}…`);
    const failed = (err: unknown) => setLocateText(`证据定位失败：run ${shortKey} ${errorText(err).slice(0, 90)}（可能已撤权/跨租户/不存在）`);
    void (async () => {
      try {
        const config = await bridge.app_get_config();
        const runTenant = config.tenantId || tenant;
        const { detail, list } = await readRun(runKey, config.apiBaseUrl, runTenant);
        if (cancelled) return;
        if (detail.status === "rejected") return failed(detail.reason);
        lookup.current++;
        showCard({
          runKey,
          status: detailStatus(detail.value),
          goal: runKey,
          at: new Date().toISOString(),
          tenant: runTenant,
          origin: config.apiBaseUrl,
          generation: -1,
          idemKey: "(证据定位)",
        });
        if (list.status === "fulfilled") setArtifacts(list.value?.artifacts ?? []);
        else setArtifactsError(errorText(list.reason));
        setLocateText(`已定位 run ${shortKey}（${ref || "详情与产物见下"}）`);
      } catch (err) {
        if (!cancelled) failed(err);
      }
    })();
    return () => {
      cancelled = true;
    };
    // a new reference, or another tenant while one is present, looks the run up again
  }, [evidenceSeed, tenant, bridge]);

  const loadSample = (id: SampleId) => {
    const s = sample(id);
    editDraft({ goal: s.goal, inputs: s.inputs });
    setSampleNote(s.note);
    note("intent", s.audit);
  };

  const newTask = () => {
    lookup.current++;
    showCard(null);
    setRoad({ ...roadRef.current, frozen: null, prepared: null });
    setPlan(null);
  };

  return {
    real,
    draft,
    editDraft,
    road,
    stale: isStale(road),
    submittable: real && canSubmit(road),
    plan,
    previewBusy,
    previewError,
    capNote,
    options,
    selectionRequired,
    replaced,
    prepareBusy,
    prepareError,
    submitBusy,
    submitError,
    recallInput,
    setRecallInput,
    artifacts,
    artifactsError,
    setArtifactsError,
    locateText,
    sampleNote,
    previewGoal,
    selectCapability,
    prepareTask,
    submitTask,
    cancelRun,
    recallRun,
    loadSample,
    newTask,
  };
}

export type CommandRoad = ReturnType<typeof useCommandRoad>;
