// The test of a device key just saved against the service, and what the
// settings tab then says. "Connected" is said only for a reply that is a
// neural snapshot; in the browser preview nothing is connected, and it says so.
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { RuntimeId } from "../bridge/runtime";
import { isPlainObject } from "../bridge/values";
import { isUntrustedOrigin } from "../lib/failure/explain";
import { SNAPSHOT_SCHEMA } from "../lib/neural-graph/schema";

export interface ConnectionResult {
  ok: boolean;
  text: string;
  /** The failed call's own text, for the sentence of what to do next. */
  failure?: string;
}

/** Where the key was tested: this machine's own service, or the cloud. */
export type Where = "local" | "cloud";

const SERVICE: Readonly<Record<Where, string>> = { local: "本机服务", cloud: "云端orvik" };
const REFUSER: Readonly<Record<Where, string>> = { local: "本机服务", cloud: "云端" };

export const connected = (where: Where) => `✅ 身份已保存，${SERVICE[where]}连接成功——神经图等受控功能已可用`;
export const refused = (where: Where) => `Key 已保存，但${REFUSER[where]}拒绝该身份（Key 无效或未授权）——请核对后重贴，或联系服务方`;
export const UNTRUSTED = "Key 已保存，但服务地址不在本机的可信来源名单上，连接测试没有发出——照服务地址旁的说明处理后再测";
export const PREVIEW = "Key 已保存。当前是浏览器预览（Mock 桥），装好的桌面端即生效";
export const NOT_A_SNAPSHOT = `服务端响应不是 ${SNAPSHOT_SCHEMA} 快照`;

const failed = (detail: string): ConnectionResult => ({ ok: false, text: `Key 已保存，连接测试未通过：${detail.slice(0, 80)}` });

export function isNeuralSnapshot(reply: unknown): boolean {
  return isPlainObject(reply) && reply.schemaVersion === SNAPSHOT_SCHEMA && Array.isArray(reply.nodes);
}

/** The result of a snapshot reply that came. */
function testedReply(reply: unknown, where: Where): ConnectionResult {
  return isNeuralSnapshot(reply) ? { ok: true, text: connected(where) } : failed(NOT_A_SNAPSHOT);
}

/** The result of a snapshot call that failed, by its text. */
function testedFailure(text: string, where: Where): ConnectionResult {
  // the gate sent nothing: no word on the key can be said
  if (isUntrustedOrigin(text)) return { ok: false, text: UNTRUSTED, failure: text };
  if (text.includes("PERMISSION_DENIED")) return { ok: false, text: refused(where), failure: text };
  return { ...failed(text), failure: text };
}

/** In the browser preview no service is asked: the mock bridge stands in for the desktop. */
const previewOnly = (runtime: RuntimeId) => runtime === "mock";

/** A text with every occurrence of a secret masked, so no failure text ever shows a key back. */
export function withoutSecret(text: string, secret: string): string {
  return secret === "" ? text : text.split(secret).join("***");
}

/** A result with the key masked in each of its texts. */
export function resultWithout(result: ConnectionResult, key: string): ConnectionResult {
  const failure = result.failure === undefined ? {} : { failure: withoutSecret(result.failure, key) };
  return { ...result, text: withoutSecret(result.text, key), ...failure };
}

/** Asks the saved base for a neural snapshot with the key the console now holds; `where` is where that base is. */
export async function testConnection(bridge: NativeBridge, runtime: RuntimeId, where: Where): Promise<ConnectionResult> {
  if (previewOnly(runtime)) return { ok: false, text: PREVIEW };
  try {
    const config = await bridge.app_get_config();
    return testedReply(await bridge.neural_get_snapshot({ baseUrl: config.apiBaseUrl, tenantId: config.tenantId }), where);
  } catch (err) {
    return testedFailure(errorText(err), where);
  }
}
