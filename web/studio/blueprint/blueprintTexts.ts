// The blueprint chain's pure steps: the template, idempotency keys, and the
// texts made from the server's replies (save readiness, grants, the frozen
// plan, the read-back verdict).
import type { BlueprintGrant, BlueprintPrepareReply, BlueprintSaveReply, RunArtifact } from "../../bridge/replies";
import { filled, isPlainObject, shown, type Rec } from "../../bridge/values";

export const BLUEPRINT_TEMPLATE = {
  schema: "orvik.blueprint.v1",
  name: "数据汇总报告（双积木模板）",
  goal: "汇总数据并生成报告",
  task_label: "bp-desktop",
  capabilities: ["data.numbers", "office.summary"],
  steps: [
    {
      step_id: "produce",
      capability: "data.numbers",
      inputs: {
        records: [
          { name: "一月", value: 1 },
          { name: "二月", value: 2 },
        ],
      },
    },
    { step_id: "report", capability: "office.summary", needs: ["produce"], inputs: { rows: { $from: "produce", key: "rows" } } },
  ],
};

export const EDITOR_PLACEHOLDER = `蓝图 JSON（orvik.blueprint.v1：schema/goal/capabilities/steps；steps 支持 ${JSON.stringify({ $from: "produce", key: "rows" })} 绑定）`;

const BASE36 = "0123456789abcdefghijklmnopqrstuvwxyz";

/** A random UUID, else "bp-" + the time in base 36 + eight random base-36 characters. */
export function newBlueprintIdemKey(source: Partial<Pick<Crypto, "randomUUID" | "getRandomValues">> | undefined = globalThis.crypto, now = Date.now()): string {
  if (typeof source?.randomUUID === "function") return source.randomUUID();
  if (typeof source?.getRandomValues !== "function") throw new Error("无 Web Crypto 随机源——无法生成幂等键（不以可预测键提交）");
  const random = [...source.getRandomValues(new Uint8Array(8))].map((b) => BASE36[b % 36]).join("");
  return `bp-${now.toString(36)}-${random}`;
}

const flag = (v: unknown) => (v === true ? "✅" : "❌");
const list = (v: unknown): string[] => (Array.isArray(v) ? v.map(shown) : []);

export function saveInfoText(reply: BlueprintSaveReply): string {
  const r: Rec = isPlainObject(reply) ? (reply as Rec) : {};
  const readiness = isPlainObject(r.readiness) ? r.readiness : {};
  const missing = list(isPlainObject(r.resolution) ? r.resolution.missing : undefined);
  const blockers = list(readiness.blockers);
  return (
    `已保存 ${shown(r.blueprint_id)} 修订 ${shown(r.revision) || "?"}（${shown(r.name)}）——三层就绪：` +
    `结构 ${flag(readiness.draft_valid)} / 解析 ${flag(readiness.resolvable)} / 可准备 ${flag(readiness.preparable)}` +
    (missing.length > 0 ? `；缺能力：${missing.join("、")}` : "") +
    (blockers.length > 0 ? `；阻塞：${blockers.join("；").slice(0, 120)}` : "")
  );
}

export function grantLabel(grant: BlueprintGrant): string {
  const scope = Array.isArray(grant.scope) ? grant.scope.map(shown).join("/") : filled(grant.scope) ? grant.scope : "未知 scope";
  const left = grant.remaining_uses === undefined || grant.remaining_uses === null ? "" : `·余 ${grant.remaining_uses}`;
  return `${shown(grant.grant_id).slice(0, 20)}（${scope}${left}）`;
}

/** How a step's inputs are bound to outputs of earlier steps. */
export function describeBindings(inputs: unknown): string {
  if (!isPlainObject(inputs)) return "（无绑定）";
  const parts = Object.entries(inputs).flatMap(([name, v]) => (isPlainObject(v) && typeof v.$from === "string" ? [`${name} ⇐ ${v.$from}.${filled(v.key) ? v.key : "?"}`] : []));
  return parts.length > 0 ? parts.join("；") : "（无绑定）";
}

/** What the acceptance criteria the server generated ask of each result file. */
export function fileAcceptanceSummary(spec: unknown): string {
  const files = isPlainObject(spec) && Array.isArray(spec.files) ? spec.files : [];
  if (files.length === 0) return "（服务端未回传判据明细）";
  return files
    .map((f) => {
      const file: Rec = isPlainObject(f) ? f : {};
      const must = Array.isArray(file.must_contain) ? file.must_contain.map(shown).join("/") : "";
      const min = typeof file.min_bytes === "number" ? file.min_bytes : 0;
      return `${filled(file.path) ? file.path : "?"} 须含[${must}] ≥${min}B`;
    })
    .join("；");
}

export interface PreparedStep {
  stepId: string;
  name: string;
  version: string;
  digest: string;
  bindings: string;
  needs: string;
}

export interface PreparedBlueprint {
  preparedId: string;
  blueprintId: string;
  /** The editor's goal when the plan was prepared; empty when the editor did not parse. */
  goal: string;
  tenant: string;
  origin: string;
  idemKey: string;
  taskLabel: string;
  planDigest: string;
  acceptanceMode: string;
  steps: PreparedStep[];
  acceptanceSummary: string;
  authSummary: string;
}

export interface PreparationContext {
  blueprintId: string;
  goal: string;
  tenant: string;
  origin: string;
  idemKey: string;
}

function stepOf(entry: unknown): PreparedStep {
  const s: Rec = isPlainObject(entry) ? entry : {};
  const target: Rec = isPlainObject(s.target) ? s.target : {};
  return {
    stepId: filled(s.step_id) ? s.step_id : "?",
    name: filled(target.name) ? target.name : "?",
    version: filled(target.version) ? target.version : "（未知）",
    digest: filled(target.digest) ? target.digest : "",
    bindings: describeBindings(s.inputs),
    needs: Array.isArray(s.needs) && s.needs.length > 0 ? s.needs.map(shown).join(", ") : "（无）",
  };
}

/** The frozen plan of a preparation reply, or the refusal of a reply without an id. */
export function readPreparation(reply: BlueprintPrepareReply, of: PreparationContext): { prepared: PreparedBlueprint } | { error: string } {
  const r: Rec = isPlainObject(reply) ? (reply as Rec) : {};
  const preparedId = filled(r.prepared_id) ? r.prepared_id : filled(r.plan_id) ? r.plan_id : "";
  if (!preparedId) return { error: `准备响应缺 prepared_id/plan_id：${(JSON.stringify(reply) ?? String(reply)).slice(0, 140)}` };
  const plan: Rec = isPlainObject(r.plan) ? r.plan : {};
  const authorization = plan.authorization === undefined || plan.authorization === null ? "" : (JSON.stringify(plan.authorization) ?? "");
  return {
    prepared: {
      ...of,
      preparedId,
      taskLabel: filled(r.task_label) ? r.task_label : "",
      planDigest: filled(plan.plan_digest) ? plan.plan_digest : filled(r.plan_digest) ? r.plan_digest : "",
      acceptanceMode: filled(plan.acceptance_mode) ? plan.acceptance_mode : "",
      steps: (Array.isArray(plan.steps) ? plan.steps : []).map(stepOf),
      acceptanceSummary: fileAcceptanceSummary(r.acceptance_spec),
      authSummary: authorization ? authorization.slice(0, 200) : "（未回传授权摘要）",
    },
  };
}

export function artifactName(entry: RunArtifact, index: number): string {
  return filled(entry.name) ? entry.name : `产物${index + 1}`;
}

export interface ReadBack {
  name: string;
  bytes: number;
  mime: string;
  recorded?: string | null;
  /** SHA-256 of the bytes read back, from the page or else from the reply. */
  local: string;
}

export type ReadBackVerdict = "none" | "pass" | "fail";

/** The read-back note and the verdict the audit names; no comparison without both digests. */
export function readBackResult({ name, bytes, mime, recorded, local }: ReadBack): { note: string; verdict: ReadBackVerdict } {
  if (!filled(recorded) || !filled(local)) {
    return { note: `${name} 读回 ${bytes}B（${mime || "?"}）——记录 hash 缺失，无法核对（如实）`, verdict: "none" };
  }
  if (recorded.toLowerCase() === local.toLowerCase()) {
    return { note: `${name} 读回核对通过（${bytes}B·sha256 ${local.slice(0, 12)}… = 服务端记录）`, verdict: "pass" };
  }
  return { note: `${name} 核对失败：本地 ${local.slice(0, 12)}… ≠ 记录 ${recorded.slice(0, 12)}…（拒绝采信）`, verdict: "fail" };
}

export const VERDICT_WORDS: Readonly<Record<ReadBackVerdict, string>> = { none: "无从核对", pass: "通过", fail: "失败" };
