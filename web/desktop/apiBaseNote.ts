// What the settings tab says beside the API base field: why a text is
// refused before anything is sent, and what a saved or stored base means,
// judged by the native trust gate every backend call asks.
import type { ApiBaseTrust } from "../bridge/replies";
import { httpOrigin } from "../bridge/origin";

export type NoteTone = "ok" | "warn" | "error";

export interface FieldNote {
  tone: NoteTone;
  text: string;
}

export const NOT_HTTPS = "服务地址需以 https:// 开头（http:// 只用于本机信任的端口上、这台电脑自己的服务）";
export const NOT_A_URL = "服务地址不是有效的网址：请填写形如 https://主机名/路径 的完整地址（不带用户名和密码）";
export const SAVED = "✅ 服务地址已保存（重启后仍生效）";
export const NOT_KEPT = "以 127.0.0.1 或 localhost 为主机的地址每次启动都会换回内置地址，保存了也留不住：本机上的服务请让它在 [::1] 上监听，地址写成 http://[::1]:端口";

/**
 * Why the field's text cannot be saved; undefined when it can. `judged` is
 * what the console makes of the text: one a start would not keep is refused,
 * and an http:// base is saved only where the console's gate trusts it (this
 * machine's own service on a trusted port, as a start may have set it).
 */
export function refusedBase(base: string, judged: ApiBaseTrust | null): string | undefined {
  if (judged?.replacedAtStart) return NOT_KEPT;
  if (base.startsWith("http://") && judged?.trusted) return undefined;
  if (!base.startsWith("https://")) return NOT_HTTPS;
  return httpOrigin(base) === null ? NOT_A_URL : undefined;
}

/** What the saved base is: a service on this machine, or a cloud address; nothing for a text that is no address. */
export function baseKind(trust: ApiBaseTrust): string | null {
  if (trust.origin === null) return null;
  return `服务地址指向${trust.local ? "本机上的服务" : "云端"} ${trust.origin}`;
}

// What follows the base's name: with its origin, the line to add and where; without one, what is wrong with it.
function untrusted(trust: ApiBaseTrust): string {
  if (trust.origin === null) return "不是本机能调用的网址，本机不会向它发送任何请求：请改成形如 https://主机名/路径 的完整地址。";
  return (
    ` ${trust.origin} 不在本机的可信来源名单上，本机不会向它发送任何请求：` + `把 ${trust.origin} 单独一行写进 ${trust.trustedOriginsFile} 后重启控制台，或改回可信的服务地址。`
  );
}

/** After saving `base`: saved, whether the console will call it, and whether the next start keeps it. */
export function savedNote(trust: ApiBaseTrust, base: string): FieldNote {
  const startBase = trust.startBase !== null && trust.startBase !== base ? trust.startBase : null;
  if (startBase === null) {
    if (trust.trusted) return { tone: "ok", text: SAVED };
    return { tone: "warn", text: `⚠ 服务地址已保存，但${trust.origin === null ? "它" : ""}${untrusted(trust)}` };
  }
  // the way this console is started names its base: a restart does not keep the saved one
  const back = `每次启动时环境变量 ORVIK_DESKTOP_API_BASE 都会把它换回 ${startBase}`;
  if (trust.trusted) return { tone: "warn", text: `⚠ 服务地址已保存，本次运行即用它；但${back}：要一直用它，请不带这个变量启动控制台。` };
  const origin = trust.origin ?? base;
  return {
    tone: "warn",
    text:
      `⚠ 服务地址已保存，但 ${origin} 不在本机的可信来源名单上，本机不会向它发送任何请求，${back}：` +
      `要用它，请把 ${origin} 单独一行写进 ${trust.trustedOriginsFile}，再不带这个变量启动控制台。`,
  };
}

/** The stored base as the tab opens: nothing to say unless the console will not call it. */
export function storedNote(trust: ApiBaseTrust): FieldNote | null {
  return trust.trusted ? null : { tone: "warn", text: `⚠ 当前服务地址${untrusted(trust)}` };
}
