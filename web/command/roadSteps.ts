// The command road's steps: preview → (capability choice) → trusted
// preparation → submission → run card → refresh, cancel or recall, and the
// run an evidence reference points at. Each step reads the road, asks the
// bridge and hands what came back to the machine as an event; the machine
// drops a reply whose revision is gone, and the step then writes no audit
// line for it.
import type { AuditStore, PageAuditEntry } from "../audit/auditStore";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { RunArtifact } from "../bridge/replies";
import { filled, shown } from "../bridge/values";
import { buildFixtureCatalog } from "../lib/capabilities/capabilityFixture";
import { planFromRules } from "../lib/capabilities/rulePlanner";
import { cancelStatus, cancelWithSnapshotVersion, detailStatus } from "../lib/runs/runReads";
import { catalogOptions, settleCapability, type CapabilityOption } from "./capabilityChoice";
import { referenceText, type EvidenceSeed } from "./evidence";
import { checkPreparation, preparationAudit } from "./preparation";
import { canSubmit, isStale, newIdemKey } from "./revision";
import type { Draft, Read, RoadEvent, RoadState } from "./roadMachine";
import { checkRunKey } from "./runs";
import { sample, type SampleId } from "./samples";

export const isRealMode = (mode: string) => mode === "controlled" || mode === "live";

const RECALL_NEEDS_CONTEXT = "找回 run 需先在当前租户生成一次预览（建立上下文）";

/** The road's state as it is now, and the one way to move it; `dispatch` says whether the event was taken (not late). */
export interface RoadStore {
  get(): RoadState;
  dispatch(event: RoadEvent): boolean;
}

function read<T, U>(settled: PromiseSettledResult<T>, pick: (value: T) => U): Read<U> {
  return settled.status === "fulfilled" ? { value: pick(settled.value) } : { error: errorText(settled.reason) };
}

export function roadSteps(bridge: NativeBridge, audit: AuditStore, store: RoadStore) {
  const { get, dispatch } = store;
  const note = (kind: PageAuditEntry["kind"], summary: string) => audit.append({ at: new Date().toISOString(), kind, summary });

  /** Detail and artifacts of one run, asked for together; the card follows the detail. */
  const readRun = async (runKey: string, origin: string, runTenant: string) => {
    const args = { baseUrl: origin, tenantId: runTenant, runKey };
    const [detail, list] = await Promise.allSettled([bridge.run_detail(args), bridge.run_artifacts(args)]);
    return { detail, list: read(list, (l): RunArtifact[] => l?.artifacts ?? []) };
  };

  const editDraft = (patch: Partial<Draft>) => void dispatch({ type: "edited", patch });

  const previewGoal = async () => {
    const { draft, previewBusy, dataMode } = get();
    const goal = draft.goal.trim();
    if (!goal || previewBusy) return;
    if (!isRealMode(dataMode)) {
      dispatch({ type: "demoPreviewed", plan: planFromRules(goal, buildFixtureCatalog()) });
      note("intent", `命令意图生成（本地演示规划·仅预览不执行）: ${goal.slice(0, 60)}`);
      return;
    }
    dispatch({ type: "previewAsked" });
    const generation = get().road.generation;
    const inputs = get().draft.inputs.trim();
    try {
      const idemKey = newIdemKey("d15-");
      const config = await bridge.app_get_config();
      const [preview, catalog] = await Promise.all([
        bridge.capability_plan_preview({ baseUrl: config.apiBaseUrl, goalText: goal }),
        bridge.capability_catalog({ baseUrl: config.apiBaseUrl }).catch(() => undefined),
      ]);
      const settled = settleCapability(preview, catalogOptions(catalog?.bricks));
      const frozen = { idemKey, goal, inputs, tenant: config.tenantId || "demo-tenant", origin: config.apiBaseUrl };
      if (!dispatch({ type: "previewed", generation, plan: preview, settled, frozen })) return;
      const capability = settled.capability;
      note("intent", `命令意图生成（A 真实规划·冻结修订 g${generation}${capability ? `·能力 ${capability.name}@${capability.version}` : "·无能力引用"}）: ${goal.slice(0, 60)}`);
    } catch (err) {
      const text = errorText(err);
      if (dispatch({ type: "previewFailed", generation, error: text })) note("error", `真实 plan-preview 失败: ${text.slice(0, 120)}`);
    } finally {
      dispatch({ type: "previewDone" });
    }
  };

  const selectCapability = async (option: CapabilityOption) => {
    const goal = get().draft.goal.trim();
    if (!goal) {
      dispatch({ type: "capabilityRefused", note: "请先输入目标文字再选择能力" });
      return;
    }
    const seenKey = get().road.seenKey;
    let config;
    try {
      config = await bridge.app_get_config();
    } catch (err) {
      dispatch({ type: "capabilityRefused", note: `能力选择失败（配置不可得）: ${errorText(err).slice(0, 80)}` });
      return;
    }
    // an edit while the settings were read: the choice was made for text no longer shown
    if (get().road.seenKey !== seenKey) return;
    let idemKey: string;
    try {
      idemKey = newIdemKey("d26-");
    } catch (err) {
      dispatch({ type: "capabilityRefused", note: `能力选择失败: ${errorText(err).slice(0, 80)}` });
      return;
    }
    const frozen = { idemKey, goal, inputs: get().draft.inputs.trim(), tenant: config.tenantId || "demo-tenant", origin: config.apiBaseUrl };
    dispatch({ type: "capabilityChosen", seenKey, option, frozen });
    note("intent", `显式选择已登记能力 ${option.id}@${option.version}（新修订 g${get().road.generation}，替换原通用建议）: ${goal.slice(0, 50)}`);
  };

  const prepareTask = async () => {
    const { road, prepareBusy } = get();
    const frozen = road.frozen;
    // a stale revision's content is no longer what the user sees: it is not prepared
    if (!frozen?.capability || prepareBusy || isStale(road)) return;
    const generation = road.generation;
    dispatch({ type: "prepareAsked" });
    try {
      let inputs: Record<string, unknown>;
      try {
        inputs = frozen.inputs ? JSON.parse(frozen.inputs) : {};
      } catch {
        dispatch({ type: "prepareFailed", generation, error: "输入 JSON 解析失败" });
        return;
      }
      const reply = await bridge.task_prepare({ baseUrl: frozen.origin, tenantId: frozen.tenant, capability: frozen.capability, inputs });
      const checked = checkPreparation(reply, { chosen: frozen.capability, inputs, generation, tenant: frozen.tenant });
      if ("error" in checked) dispatch({ type: "prepareFailed", generation, error: checked.error });
      else if (dispatch({ type: "prepared", generation, contract: checked.contract })) note("authz", preparationAudit(checked.contract));
    } catch (err) {
      dispatch({ type: "prepareFailed", generation, error: errorText(err) });
    } finally {
      dispatch({ type: "prepareDone" });
    }
  };

  const submitTask = async () => {
    const { road, submitBusy, dataMode } = get();
    if (!isRealMode(dataMode) || !canSubmit(road) || submitBusy) return;
    const frozen = road.frozen!;
    const prepared = road.prepared!;
    const generation = road.generation;
    const asked = { generation, tenant: frozen.tenant };
    const lateNote = () => note("api_summary", `提交响应迟到（修订 g${generation} 已失效），不写任务卡`);
    dispatch({ type: "runStepAsked" });
    try {
      if (frozen.inputs) {
        try {
          JSON.parse(frozen.inputs);
        } catch {
          dispatch({ type: "submitFailed", ...asked, error: "冻结输入 JSON 解析失败" });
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
      if (!filled(reply?.run_key)) {
        if (!dispatch({ type: "submitFailed", ...asked, error: `提交响应无 run_key：${(JSON.stringify(reply) ?? String(reply)).slice(0, 120)}` })) lateNote();
        return;
      }
      const runKey = reply.run_key;
      const card = {
        runKey,
        status: shown(reply.status),
        goal: frozen.goal,
        at: new Date().toISOString(),
        tenant: frozen.tenant,
        origin: frozen.origin,
        generation,
        idemKey: frozen.idemKey,
      };
      if (!dispatch({ type: "submitted", ...asked, card })) return lateNote();
      note("intent", `任务已提交 run ${runKey}（租户 ${frozen.tenant}·幂等 ${frozen.idemKey}${reply.deduplicated === true ? "·命中原 run" : ""}）`);
    } catch (err) {
      const text = errorText(err);
      // the frozen revision and its key stay: a retry asks for the run this key already made
      if (!dispatch({ type: "submitFailed", ...asked, error: text })) return lateNote();
      note("error", `task_submit 失败（冻结键 ${frozen.idemKey} 保留，重试回原 run）: ${text.slice(0, 100)}`);
    } finally {
      dispatch({ type: "runStepDone" });
    }
  };

  const cancelRun = async () => {
    const { road, submitBusy } = get();
    const card = road.card;
    if (!card || submitBusy) return;
    dispatch({ type: "runStepAsked" });
    try {
      const reply = await cancelWithSnapshotVersion(bridge, card);
      dispatch({ type: "cancelled", runKey: card.runKey, status: cancelStatus(reply) });
      note("intent", `任务取消请求 ${card.runKey} → ${filled(reply?.status) ? reply.status : "?"}（在途副作用如实保留）`);
    } catch (err) {
      dispatch({ type: "runStepFailed", error: errorText(err) });
    } finally {
      dispatch({ type: "runStepDone" });
    }
  };

  const recallRun = async (typed = "") => {
    const given = typed.trim();
    const { road, submitBusy } = get();
    const { card, frozen } = road;
    const runKey = given || card?.runKey || "";
    if (!runKey || submitBusy) return;
    const refused = given ? checkRunKey(given) : undefined;
    if (refused) return void dispatch({ type: "runStepFailed", error: refused });
    if (!card && !frozen) return void dispatch({ type: "runStepFailed", error: RECALL_NEEDS_CONTEXT });
    const origin = card?.origin ?? frozen?.origin;
    const runTenant = card?.tenant ?? frozen?.tenant;
    if (!origin || !runTenant) return void dispatch({ type: "runStepFailed", error: "缺少任务上下文" });
    dispatch({ type: "recallAsked", runKey });
    const lookup = get().lookup;
    try {
      const { detail, list } = await readRun(runKey, origin, runTenant);
      dispatch({ type: "recalled", lookup, runKey, origin, tenant: runTenant, at: new Date().toISOString(), detail: read(detail, detailStatus), list });
    } finally {
      dispatch({ type: "runStepDone" });
    }
  };

  /** Finds the run an evidence reference names and shows it; `cancelled` says when the reference was replaced. */
  const locateEvidence = async (seed: EvidenceSeed, tenant: string, cancelled: () => boolean) => {
    const ref = referenceText(seed);
    const runKey = seed.runKey;
    if (!runKey) {
      dispatch({ type: "evidenceLocating", text: `证据定位：${ref || `证据 ID ${seed.evidenceId || "未知"}`}（无关联 run——请经任务详情按证据 ID 查询）` });
      return;
    }
    const shortKey = runKey.slice(0, 44);
    dispatch({ type: "evidenceLocating", text: `证据定位：${ref || "按 run"} → 正在找回 run ${shortKey}…` });
    const failed = (err: unknown) => dispatch({ type: "evidenceLocating", text: `证据定位失败：run ${shortKey} ${errorText(err).slice(0, 90)}（可能已撤权/跨租户/不存在）` });
    try {
      const config = await bridge.app_get_config();
      const runTenant = config.tenantId || tenant;
      const { detail, list } = await readRun(runKey, config.apiBaseUrl, runTenant);
      if (cancelled()) return;
      if (detail.status === "rejected") return void failed(detail.reason);
      const card = {
        runKey,
        status: detailStatus(detail.value),
        goal: runKey,
        at: new Date().toISOString(),
        tenant: runTenant,
        origin: config.apiBaseUrl,
        generation: -1,
        idemKey: "(证据定位)",
      };
      dispatch({ type: "evidenceFound", card, list, text: `已定位 run ${shortKey}（${ref || "详情与产物见下"}）` });
    } catch (err) {
      if (!cancelled()) failed(err);
    }
  };

  const loadSample = (id: SampleId) => {
    const s = sample(id);
    dispatch({ type: "sampleLoaded", goal: s.goal, inputs: s.inputs, note: s.note });
    note("intent", s.audit);
  };

  return {
    editDraft,
    previewGoal,
    selectCapability,
    prepareTask,
    submitTask,
    cancelRun,
    recallRun,
    locateEvidence,
    loadSample,
    newTask: () => void dispatch({ type: "newTask" }),
    setRecallInput: (text: string) => void dispatch({ type: "recallTyped", text }),
    setArtifactsError: (error: string) => void dispatch({ type: "artifactsFailed", error }),
  };
}
