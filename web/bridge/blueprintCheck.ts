import { TEXTS } from "./generated/contract";
import { isNonBlank, isPlainObject, isText, present } from "./values";

const CAPABILITY_KEY = /^[a-z0-9_.-]{1,120}$/;
const STEP_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;

function isTextList(v: unknown): boolean {
  return Array.isArray(v) && v.every(isText);
}

/** Checks a blueprint payload; returns the first failure's text or nothing. */
export function checkBlueprintPayload(payload: unknown): string | undefined {
  if (!isPlainObject(payload)) return TEXTS.payloadObject;
  if (payload.schema !== "orvik.blueprint.v1") return TEXTS.payloadSchema;
  const goal = payload.goal;
  if (!isNonBlank(goal) || goal.length > 4000) return TEXTS.payloadGoalLength;
  if (present(payload.name) && !(isText(payload.name) && payload.name.length <= 120)) {
    return TEXTS.payloadNameLength;
  }
  const capabilities = payload.capabilities;
  if (!Array.isArray(capabilities) || capabilities.length < 1 || capabilities.length > 200) {
    return TEXTS.capabilitiesCount;
  }
  const declared = new Set<string>();
  for (const entry of capabilities) {
    if (!isText(entry) || !CAPABILITY_KEY.test(entry)) return `能力键非法: ${String(entry).slice(0, 60)}`;
    if (declared.has(entry)) return `能力键重复: ${entry}`;
    declared.add(entry);
  }
  const steps = payload.steps;
  if (present(steps)) {
    if (!Array.isArray(steps) || steps.length < 2 || steps.length > 50) {
      return TEXTS.stepsCount;
    }
    const seen = new Set<string>();
    for (const step of steps) {
      if (!isPlainObject(step)) return "steps 项需对象";
      const id = step.step_id;
      if (!isText(id) || !STEP_ID.test(id)) return "step_id 需小写 slug（1..64）";
      if (seen.has(id)) return `step_id 重复: ${id}`;
      seen.add(id);
      if (!isText(step.capability) || !declared.has(step.capability)) {
        return `步骤 ${id} 引用了未在 capabilities 声明的能力`;
      }
      if (present(step.inputs) && !isPlainObject(step.inputs)) return `步骤 ${id} 的 inputs 需对象`;
      if (present(step.needs) && !isTextList(step.needs)) return `步骤 ${id} 的 needs 需字符串数组`;
      if (present(step.entry) && !isText(step.entry)) return `步骤 ${id} 的 entry 需字符串`;
    }
  }
  if (present(payload.inputs) && !isPlainObject(payload.inputs)) return "payload.inputs 需对象";
  if (present(payload.task_label) && !(isText(payload.task_label) && payload.task_label.length <= 64)) {
    return "task_label 需 ≤64 字符";
  }
  if (present(payload.extra_must_contain) && !isTextList(payload.extra_must_contain)) {
    return "extra_must_contain 需字符串数组";
  }
  return undefined;
}
