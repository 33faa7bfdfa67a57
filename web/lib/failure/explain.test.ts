import { describe, expect, it } from "vitest";
import { explainFailure, type FailureContext } from "./explain";

const NEURAL: FailureContext = { asked: "神经星环快照", identity: "cmdcenter", runtime: "deskhost", demo: true };
const STUDIO: FailureContext = { asked: "能力目录", identity: "capabilities_read", runtime: "deskhost" };
const BOARD: FailureContext = { asked: "CAO 任务进度", identity: "optional", runtime: "deskhost" };
const PREVIEW_BOARD: FailureContext = { ...BOARD, runtime: "mock" };
const RUN: FailureContext = { asked: "任务执行", identity: "cmdcenter", runtime: "deskhost" };

describe("explainFailure", () => {
  // the texts as the console's commands, the bridge and the preview give them
  it.each<[string, FailureContext, string]>([
    // a fresh home: the built-in base, no name resolves
    [
      "OFFLINE: Couldn't resolve host name (Could not resolve host: cmdcenter.orvik.ravento.cn)",
      BOARD,
      "连不上服务地址 cmdcenter.orvik.ravento.cn（域名解析失败）：到「桌面能力」页「服务连接」填上可用的服务地址，或检查网络后重试。",
    ],
    [
      "OFFLINE: Couldn't connect to server (Failed to connect to 127.0.0.1 port 8377 after 0 ms: Couldn't connect to server)",
      BOARD,
      "服务地址 127.0.0.1:8377 上没有服务在运行（连接被拒）：先把服务启动起来，或到「桌面能力」页改服务地址。",
    ],
    ["OFFLINE: Timeout was reached (Operation timed out after 10001 milliseconds with 0 bytes received)", BOARD, "服务地址迟迟没有回应（超时）：检查网络和服务状态后重试。"],
    ["OFFLINE: SSL peer certificate or SSH remote key was not OK", BOARD, "服务地址的 TLS 证书没通过校验，本机拒绝连接：确认服务地址无误、证书受系统信任。"],
    // the interview service answers the neural routes with 404
    [
      "OFFLINE: HTTP 404",
      NEURAL,
      "服务地址上没有神经星环快照的接口（它可能不是 orvik 指挥中心，例如只起了访谈服务）：到「桌面能力」页改成提供神经星环快照的服务地址，或切到「Mock」看演示。",
    ],
    [
      'NOT_FOUND: {"detail":"Not Found"}',
      BOARD,
      "服务地址上没有CAO 任务进度的接口（它可能不是 orvik 指挥中心，例如只起了访谈服务）：到「桌面能力」页改成提供CAO 任务进度的服务地址。",
    ],
    ["NOT_FOUND: session gone", { ...BOARD, notFound: "这场访谈已经找不到了。" }, "这场访谈已经找不到了。"],
    ["OFFLINE: HTTP 503 upstream down", BOARD, "服务端出错了（HTTP 503）：稍后重试，持续出现请联系服务方。"],
    ["OFFLINE: HTTP 418", BOARD, "服务端回了意外的状态（HTTP 418）：确认「桌面能力」页的服务地址指向 orvik 服务，或稍后重试。"],
    ["OFFLINE: Recv failure: Connection reset by peer", BOARD, "连不上提供CAO 任务进度的服务：检查网络和「桌面能力」页的服务地址后重试。"],
    ["RATE_LIMITED: 请求超限，请稍后再试", BOARD, "请求太频繁，服务端限流了：稍等片刻再试。"],
    // no key saved, as the identity lookup says it
    // a fresh console's first view: what works without a service first
    [
      "PERMISSION_DENIED: 未配置 cmdcenter（快照/事件/任务命令） 身份——到「桌面能力」页的「服务连接」粘贴设备 Key 即可（企业受管环境由启动器注入，无需手工配置）",
      NEURAL,
      "神经星环快照要用设备 Key（cmdcenter 身份），本机还没有：不连服务也可以先切到「Mock」看演示；要看真实数据，到「桌面能力」页「服务连接」粘贴设备 Key 并点「保存并测试」。",
    ],
    [
      "PERMISSION_DENIED: 未配置 cmdcenter（快照/事件/任务命令） 身份——到「桌面能力」页的「服务连接」粘贴设备 Key 即可（企业受管环境由启动器注入，无需手工配置）",
      RUN,
      "任务执行要用设备 Key（cmdcenter 身份），本机还没有：到「桌面能力」页「服务连接」粘贴设备 Key 并点「保存并测试」。",
    ],
    [
      "PERMISSION_DENIED: 未配置 capabilities_read（目录/计划预览） 身份——到「桌面能力」页的「服务连接」粘贴设备 Key 即可（企业受管环境由启动器注入，无需手工配置）",
      STUDIO,
      "能力目录要用只读目录身份 capabilities_read，本机还没有这把 Key（「桌面能力」页「服务连接」保存的设备 Key 是 cmdcenter 身份，替代不了它）：请向管理台申请带 capabilities:read 范围的 Key，由企业启动器注入，或放进本机设置目录的 capabilities_read.key。",
    ],
    // a key there, its grant without the scope
    [
      "PERMISSION_DENIED: HTTP 403（身份缺 scope 或被拒）",
      STUDIO,
      "服务端拒绝了 capabilities_read 身份（这把 Key 在服务端的授权里缺 capabilities:read 范围，或已失效）：请服务方为该租户的授权加上这一范围，或换一把有效的 Key。",
    ],
    [
      "PERMISSION_DENIED: HTTP 401",
      NEURAL,
      "服务端不认本机的身份（没有设备 Key，或 Key 无效、未授权）：到「桌面能力」页「服务连接」粘贴或重贴设备 Key 后重试，或切到「Mock」看演示。",
    ],
    ["PERMISSION_DENIED: HTTP 401", RUN, "服务端不认本机的身份（没有设备 Key，或 Key 无效、未授权）：到「桌面能力」页「服务连接」粘贴或重贴设备 Key 后重试。"],
    // the base is https already and the key is not what is missing: the trust list is, and where it lives
    [
      "PERMISSION_DENIED: origin 不在可信白名单",
      NEURAL,
      "服务地址不在本机的可信来源名单上，本机不会向它发请求：照「桌面能力」页服务地址旁的说明，把它写进设置目录的 trusted-origins.txt 后重启控制台，或换回可信的服务地址，或切到「Mock」看演示。",
    ],
    [
      "PERMISSION_DENIED: origin 不在可信白名单",
      BOARD,
      "服务地址不在本机的可信来源名单上，本机不会向它发请求：照「桌面能力」页服务地址旁的说明，把它写进设置目录的 trusted-origins.txt 后重启控制台，或换回可信的服务地址。",
    ],
    ["PERMISSION_DENIED: 服务端要求重定向（宿主禁止跨 origin 转发）", NEURAL, "服务地址要求跳转到别处，本机不跟随跳转：到「桌面能力」页填写服务的实际地址，或切到「Mock」看演示。"],
    [
      "PERMISSION_DENIED: state 无租户 acme 的可信执行 profile（A-I7 profiles）——拒绝执行，不猜测",
      { ...NEURAL, asked: "任务执行" },
      "当前租户没有唯一的可信执行 profile，本机拒绝执行：请管理员在开发环境状态文件里为该租户配好一个 profile。",
    ],
    // an empty base, refused by the page's bridge (its detail alone) or the native side
    ["需要 baseUrl(http/s)", NEURAL, "还没有可用的服务地址：到「桌面能力」页「服务连接」填上 orvik 服务地址并点「保存地址」。"],
    ["ARGS_INVALID: base_url 非法: empty input", NEURAL, "还没有可用的服务地址：到「桌面能力」页「服务连接」填上 orvik 服务地址并点「保存地址」。"],
    ["REJECTED: 目标缺判据", { ...NEURAL, asked: "任务执行" }, "服务端没有接受这次任务执行：按下方的原因改好后再试。"],
    ["CONFLICT: revision 3 已过期", { ...NEURAL, asked: "任务执行" }, "服务端的状态已经变了，任务执行与它冲突：刷新后再试。"],
    ["RUNTIME: 回复超过 64MiB 上限，已中止接收", BOARD, "CAO 任务进度没能完成：稍后重试，持续出现请通过页脚「问题反馈」联系我们。"],
    // the preview's mock bridge and its development proxy
    [
      "OFFLINE: 浏览器预览无 CAO 数据（桌面运行时 + 云端orvik可用；或 URL 加 ?e2e=cloud 直连云端）",
      PREVIEW_BOARD,
      "浏览器预览不连真实服务，CAO 任务进度只在装好的桌面端可用：请在装好的桌面端打开本页。",
    ],
    ["RUNTIME: HTTP 502", PREVIEW_BOARD, "预览的开发代理连不上后面的服务（HTTP 502）：先用 scripts/start.sh --interview 把访谈服务启动起来，再重试。"],
    [
      'PERMISSION_DENIED: {"detail":"wrong key"}',
      { ...PREVIEW_BOARD, asked: "需求访谈" },
      "预览的开发代理没给服务带上 Key：用 web 目录下的 npm run dev 启动预览（它读取 scripts/start.sh --interview 的 Key 文件），再重试。",
    ],
    ["RUNTIME: HTTP 502", BOARD, "服务端出错了（HTTP 502）：稍后重试，持续出现请联系服务方。"],
  ])("%j", (text, context, sentence) => {
    expect(explainFailure(text, context)).toBe(sentence);
  });

  it("says every failure in Chinese: no English of the raw text reaches the sentence", () => {
    const raw = [
      "OFFLINE: Couldn't resolve host name (Could not resolve host: x.example)",
      "OFFLINE: Couldn't connect to server",
      "OFFLINE: Recv failure: Connection reset by peer",
      "RUNTIME: bad header",
      "boom",
    ];
    for (const text of raw) expect(explainFailure(text, BOARD)).not.toMatch(/Couldn't|Could not|Recv|failure|bad header|boom/);
  });
});
