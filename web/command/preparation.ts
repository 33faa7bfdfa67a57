// A trusted preparation's reply checked against the capability the user
// chose: the server's frozen target must be that capability, in the same
// version and with the same digest wherever both sides name one.
import type { TaskPrepareReply } from "../bridge/replies";
import { filled, isPlainObject, type Rec } from "../bridge/values";
import type { CapabilityRef, PreparedContract } from "./revision";

/** What the acceptance criteria the server generated ask of the result files. */
export function acceptanceSummary(spec: unknown): string {
  const files = isPlainObject(spec) && Array.isArray(spec.files) ? spec.files : [];
  if (files.length === 0) return "（服务端未回传判据明细）";
  return files
    .map((f) => {
      const must = isPlainObject(f) && Array.isArray(f.must_contain) ? f.must_contain.map(String).join("/") : "";
      const min = isPlainObject(f) && typeof f.min_bytes === "number" ? f.min_bytes : 0;
      return `须含[${must}] ≥${min}B`;
    })
    .join("；");
}

const UNKNOWN_VERSION = "（未知）";

/** The audit line of a stored preparation. */
export function preparationAudit(c: PreparedContract): string {
  const version = c.version === UNKNOWN_VERSION ? "?" : c.version;
  return `受信准备 ${c.preparedId.slice(0, 14)}…（g${c.generation}·冻结 target ${c.capability}@${version}·零执行零扣费）`;
}

export type PreparationCheck = { contract: PreparedContract } | { error: string };

export interface PreparationOf {
  chosen: CapabilityRef;
  inputs: Rec;
  generation: number;
  tenant: string;
}

export function checkPreparation(reply: TaskPrepareReply, of: PreparationOf): PreparationCheck {
  const r: Rec = isPlainObject(reply) ? (reply as Rec) : {};
  const preparedId = filled(r.prepared_id) ? r.prepared_id : filled(r.plan_id) ? r.plan_id : "";
  if (!preparedId) return { error: `准备响应缺 prepared_id/plan_id：${(JSON.stringify(reply) ?? String(reply)).slice(0, 140)}` };
  const target = isPlainObject(r.target) ? r.target : {};
  if (!filled(target.name)) return { error: "准备响应缺 target（合同字段缺失——拒猜版本）" };
  const frozenVersion = filled(target.version) ? target.version : "";
  const frozenDigest = filled(target.digest) ? target.digest : "";
  const { chosen } = of;
  if (target.name !== chosen.name) {
    return {
      error: `服务端冻结 target（${target.name}@${frozenVersion || "?"}）与所选能力（${chosen.name}@${chosen.version || "?"}）名称不一致——已阻止。请重新选择能力并确认新合同`,
    };
  }
  if (chosen.version && frozenVersion && chosen.version !== frozenVersion) {
    return { error: `同名能力版本已换（所选 ${chosen.name}@${chosen.version} → 服务端冻结 @${frozenVersion}）——已阻止直接执行。请查看新合同并重新确认` };
  }
  if (chosen.digest && frozenDigest && chosen.digest !== frozenDigest) {
    return { error: `能力摘要不一致（所选 ${chosen.digest.slice(0, 16)}… → 服务端 ${frozenDigest.slice(0, 16)}…）——已阻止直接执行。请查看新合同并重新确认` };
  }
  return {
    contract: {
      preparedId,
      capability: target.name,
      version: frozenVersion || UNKNOWN_VERSION,
      digestFull: frozenDigest,
      // only two digests that are there and agree count as compared
      digestVerified: Boolean(chosen.digest && frozenDigest && chosen.digest === frozenDigest),
      inputsSummary: JSON.stringify(of.inputs).slice(0, 120),
      acceptanceSummary: acceptanceSummary(r.acceptance_spec),
      taskLabel: filled(r.task_label) ? r.task_label : "",
      generation: of.generation,
      tenant: of.tenant,
    },
  };
}
