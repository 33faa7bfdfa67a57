// What a failed call means for the user: one Chinese sentence of what is
// missing and what to do next, made from the command's error text ("CODE:
// detail", or a bridge refusal's detail alone) and what the tab asked for.
// The raw text stays with the tab, shown underneath as the detail.
import type { RuntimeId } from "../../bridge/runtime";

/** The identity purpose a tab's call needs; "optional" calls send the key only when one is saved. */
export type NeededIdentity = "cmdcenter" | "capabilities_read" | "optional";

export interface FailureContext {
  /** What the tab asked the service for, as the sentence names it ("神经星环快照", "能力目录"…). */
  asked: string;
  identity: NeededIdentity;
  runtime: RuntimeId;
  /** The tab's own sentence for a NOT_FOUND reply, when that means more than a missing route. */
  notFound?: string;
  /** The tab has a Mock mode to show instead. */
  demo?: boolean;
}

const CONNECTION = "「桌面能力」页「服务连接」";

/** The code of a "CODE: detail" text; empty for any other text. */
function codeOf(text: string): string {
  return /^([A-Z_]+):/.exec(text)?.[1] ?? "";
}

function httpStatus(text: string): number | undefined {
  const found = /HTTP (\d{3})\b/.exec(text);
  return found ? Number(found[1]) : undefined;
}

/** The host a transport failure names ("Could not resolve host: x", "Failed to connect to x port n"). */
function hostOf(text: string): string {
  const found = /resolve host:\s*([^\s()]+)/i.exec(text) ?? /connect to\s+([^\s()]+)\s+port\s+(\d+)/i.exec(text);
  if (!found) return "";
  const host = found[1].includes(":") ? `[${found[1]}]` : found[1];
  return found[2] ? `${host}:${found[2]}` : host;
}

/** The trust gate's refusal: the base is not a trusted origin, and nothing was sent. */
export const isUntrustedOrigin = (text: string) => text.includes("origin 不在可信白名单");

function permissionSentence(text: string, ctx: FailureContext): string {
  if (/未配置 capabilities_read/.test(text)) {
    return (
      `${ctx.asked}要用只读目录身份 capabilities_read，本机还没有这把 Key（${CONNECTION}保存的设备 Key 是 cmdcenter 身份，替代不了它）：` +
      "请向管理台申请带 capabilities:read 范围的 Key，由企业启动器注入，或放进本机设置目录的 capabilities_read.key。"
    );
  }
  if (/未配置 cmdcenter|未配置测试身份/.test(text)) {
    const paste = `到${CONNECTION}粘贴设备 Key 并点「保存并测试」`;
    // a fresh console meets this first: what works without any service comes first
    if (ctx.demo) return `${ctx.asked}要用设备 Key（cmdcenter 身份），本机还没有：不连服务也可以先切到「Mock」看演示；要看真实数据，${paste}。`;
    return `${ctx.asked}要用设备 Key（cmdcenter 身份），本机还没有：${paste}。`;
  }
  if (isUntrustedOrigin(text)) {
    return (
      "服务地址不在本机的可信来源名单上，本机不会向它发请求：照「桌面能力」页服务地址旁的说明，" +
      `把它写进设置目录的 trusted-origins.txt 后重启控制台，或换回可信的服务地址${demoWay(ctx)}。`
    );
  }
  if (text.includes("重定向")) return `服务地址要求跳转到别处，本机不跟随跳转：到「桌面能力」页填写服务的实际地址${demoWay(ctx)}。`;
  if (text.includes("profile")) {
    return "当前租户没有唯一的可信执行 profile，本机拒绝执行：请管理员在开发环境状态文件里为该租户配好一个 profile。";
  }
  if (ctx.identity === "capabilities_read") {
    return "服务端拒绝了 capabilities_read 身份（这把 Key 在服务端的授权里缺 capabilities:read 范围，或已失效）：" + "请服务方为该租户的授权加上这一范围，或换一把有效的 Key。";
  }
  return `服务端不认本机的身份（没有设备 Key，或 Key 无效、未授权）：到${CONNECTION}粘贴或重贴设备 Key 后重试${demoWay(ctx)}。`;
}

function offlineSentence(text: string, ctx: FailureContext): string {
  const host = hostOf(text);
  const at = host ? ` ${host} ` : "";
  if (/resolve host/i.test(text)) {
    return `连不上服务地址${host ? ` ${host}` : ""}（域名解析失败）：到${CONNECTION}填上可用的服务地址，或检查网络后重试。`;
  }
  if (/couldn't connect|failed to connect|connection refused/i.test(text)) {
    return `服务地址${at}上没有服务在运行（连接被拒）：先把服务启动起来，或到「桌面能力」页改服务地址。`;
  }
  if (/timed? ?out|timeout/i.test(text)) return "服务地址迟迟没有回应（超时）：检查网络和服务状态后重试。";
  if (/\bSSL\b|\bTLS\b|certificate/i.test(text)) {
    return "服务地址的 TLS 证书没通过校验，本机拒绝连接：确认服务地址无误、证书受系统信任。";
  }
  return statusSentence(text, ctx) ?? `连不上提供${ctx.asked}的服务：检查网络和「桌面能力」页的服务地址后重试。`;
}

function statusSentence(text: string, ctx: FailureContext): string | undefined {
  const status = httpStatus(text);
  if (status === 404) return routeMissing(ctx);
  if (status === 429) return "请求太频繁，服务端限流了：稍等片刻再试。";
  // the preview's development proxy answers 502 when the service behind it does not
  if (status === 502 && ctx.runtime === "mock") {
    return "预览的开发代理连不上后面的服务（HTTP 502）：先用 scripts/start.sh --interview 把访谈服务启动起来，再重试。";
  }
  if (status === undefined) return undefined;
  if (status >= 500) return `服务端出错了（HTTP ${status}）：稍后重试，持续出现请联系服务方。`;
  return `服务端回了意外的状态（HTTP ${status}）：确认「桌面能力」页的服务地址指向 orvik 服务，或稍后重试。`;
}

/** The tab's demo as the other way on, for a tab that has one. */
const demoWay = (ctx: FailureContext) => (ctx.demo ? "，或切到「Mock」看演示" : "");

function routeMissing(ctx: FailureContext): string {
  return `服务地址上没有${ctx.asked}的接口（它可能不是 orvik 指挥中心，例如只起了访谈服务）：` + `到「桌面能力」页改成提供${ctx.asked}的服务地址${demoWay(ctx)}。`;
}

/** The sentence that says what is missing and what to do next. */
export function explainFailure(text: string, ctx: FailureContext): string {
  const code = codeOf(text);
  if (ctx.runtime === "mock" && text.includes("浏览器预览")) {
    const next = ctx.demo ? "在桌面端打开本页，或切到「Mock」看演示" : "请在装好的桌面端打开本页";
    return `浏览器预览不连真实服务，${ctx.asked}只在装好的桌面端可用：${next}。`;
  }
  if ((code === "" || code === "ARGS_INVALID") && /baseUrl|base_url/.test(text)) {
    return `还没有可用的服务地址：到${CONNECTION}填上 orvik 服务地址并点「保存地址」。`;
  }
  switch (code) {
    case "PERMISSION_DENIED":
      // in the preview only the development proxy sends a key
      if (ctx.runtime === "mock") {
        return "预览的开发代理没给服务带上 Key：用 web 目录下的 npm run dev 启动预览（它读取 scripts/start.sh --interview 的 Key 文件），再重试。";
      }
      return permissionSentence(text, ctx);
    case "NOT_FOUND":
      return ctx.notFound ?? routeMissing(ctx);
    case "RATE_LIMITED":
      return "请求太频繁，服务端限流了：稍等片刻再试。";
    case "CONFLICT":
      return `服务端的状态已经变了，${ctx.asked}与它冲突：刷新后再试。`;
    case "REJECTED":
    case "ARGS_INVALID":
      return `服务端没有接受这次${ctx.asked}：按下方的原因改好后再试。`;
    case "OFFLINE":
      return offlineSentence(text, ctx);
    default:
      return statusSentence(text, ctx) ?? `${ctx.asked}没能完成：稍后重试，持续出现请通过页脚「问题反馈」联系我们。`;
  }
}
