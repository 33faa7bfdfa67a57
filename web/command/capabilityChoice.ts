// Which capability a real plan preview binds the submission to, and the note
// that says why; first matching rule wins. Nothing is guessed: an unknown
// channel, several candidates or a plan of several steps bind none.
import type { PlanPreviewReply } from "../bridge/replies";
import { filled, isPlainObject, present, type Rec } from "../bridge/values";
import type { CapabilityRef } from "./revision";

export interface CapabilityOption {
  id: string;
  version: string;
  digest?: string;
}

export interface Settlement {
  capability: CapabilityRef | null;
  note: string;
  options: CapabilityOption[];
  selectionRequired: boolean;
}

const digestOf = (v: unknown) => (filled(v) ? { digest: v } : {});

/** The bricks of a catalog reply that carry an id and a version. */
export function catalogOptions(bricks: unknown): CapabilityOption[] {
  if (!Array.isArray(bricks)) return [];
  return bricks
    .filter((b): b is Rec => isPlainObject(b) && filled(b.id) && filled(b.version))
    .map((b) => ({
      id: b.id as string,
      version: b.version as string,
      ...digestOf(b.digest),
    }));
}

/** The candidates of a newer reply that the server marks executable and that name a pinned version. */
function executableCandidates(candidates: unknown): CapabilityOption[] {
  if (!Array.isArray(candidates)) return [];
  const out: CapabilityOption[] = [];
  for (const c of candidates) {
    if (!isPlainObject(c) || c.executable !== true || !isPlainObject(c.capability)) continue;
    const { name, version } = c.capability;
    if (filled(name) && filled(version)) out.push({ id: name, version, ...digestOf(c.digest) });
  }
  return out;
}

const CHANNELS: Readonly<Record<string, string>> = { "": "", inproc: "（进程内通道）", worker: "（WPS worker 通道）" };

function asText(v: unknown): string {
  return typeof v === "string" ? v : (JSON.stringify(v) ?? String(v));
}

function settleNewer(reply: PlanPreviewReply): Omit<Settlement, "options" | "selectionRequired"> {
  const plan = reply.executablePlan;
  const cap = isPlainObject(plan) && isPlainObject(plan.capability) ? plan.capability : undefined;
  if (isPlainObject(plan) && cap && filled(cap.name) && filled(cap.version)) {
    const runtime = plan.runtime;
    if (typeof runtime === "string" && Object.prototype.hasOwnProperty.call(CHANNELS, runtime)) {
      const digest = filled(plan.digest) ? plan.digest : "";
      return {
        capability: { name: cap.name, version: cap.version, ...digestOf(digest) },
        note:
          `可执行计划唯一命中：${cap.name}@${cap.version}${CHANNELS[runtime]}` +
          (digest ? ` digest ${digest.slice(0, 12)}…` : "（服务端未回传 digest——受信准备后以冻结 target 为准）") +
          "——经服务端受信准备冻结后确认提交；授权与通道可用性在准备/执行时复核",
      };
    }
    return {
      capability: null,
      note: `可执行计划 runtime 未知或畸形（${asText(runtime).slice(0, 20)}）——已阻止执行；请显式选择能力或稍后重试`,
    };
  }
  if (reply.selectionRequired === true) {
    const n = executableCandidates(reply.candidates).length;
    return {
      capability: null,
      note:
        n > 0
          ? `命中 ${n} 个可执行候选——请从下方「选择可执行能力」显式选择一项（将生成新的确认修订）`
          : "需显式选择但候选均不可执行（未钉版/无版本）——目标当前不可执行，请调整目标",
    };
  }
  return {
    capability: null,
    note: "目标当前不可执行（无可执行计划命中）——候选均未钉版或与目标不相关；可从下方显式选择已登记能力或调整目标",
  };
}

function settleOlder(reply: PlanPreviewReply, catalog: CapabilityOption[]): Omit<Settlement, "options" | "selectionRequired"> {
  const steps = Array.isArray(reply.steps) ? reply.steps : [];
  if (steps.length > 1) {
    return {
      capability: null,
      note: `计划含 ${steps.length} 步且无可执行单能力——不能直接执行。请从下方「从已登记能力开始」显式选择服务端已登记能力（将生成新的确认修订），或调整目标为单一能力`,
    };
  }
  const id = steps.length === 1 && isPlainObject(steps[0]?.brickRef) ? steps[0].brickRef.id : undefined;
  if (filled(id)) {
    const brick = catalog.find((b) => b.id === id);
    if (brick) return { capability: { name: brick.id, version: brick.version, ...digestOf(brick.digest) }, note: "" };
    return { capability: null, note: `能力 ${id} 在目录无已登记版本（版本未知）——不带能力引用提交，服务端按文本目标处理或如实报缺口` };
  }
  return { capability: null, note: "目录无命中可执行能力——提交为纯文本目标（无能力引用，服务端如实裁决）" };
}

/** The capability, note and option list a real preview reply leads to, over the catalog's versioned bricks. */
export function settleCapability(reply: PlanPreviewReply, catalog: CapabilityOption[]): Settlement {
  const newer = present(reply.executablePlan) || present(reply.candidates) || present(reply.selectionRequired);
  if (!newer) return { ...settleOlder(reply, catalog), options: catalog, selectionRequired: false };
  return { ...settleNewer(reply), options: executableCandidates(reply.candidates), selectionRequired: reply.selectionRequired === true };
}
