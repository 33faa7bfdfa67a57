// What the local-agent tab says of the agent and of a run, in one place.

export const TEXT = {
  connecting: "正在连接本地orvik服务…",
  notReady: "本地orvik服务未就绪（sidecar 未启动）",
  starting: "正在启动本地orvik（最多 30 秒）…",
  startNotReady: "启动未就绪，请稍后重试",
  startOffline: "本地orvik组件未能启动——请重试一次；反复出现请通过页脚「问题反馈」联系我们",
  runNotReady: "本地orvik服务未就绪——点「启动本地orvik」或稍候重试",
  noBody: "本地orvik响应缺少内容流（可能是代理截断），请重试",
  killed: "■ 已中止",
  killFailed: "中止失败：本地orvik没有响应，任务可能仍在执行——请重试，或重启本地orvik",
  approveFailed: "审批发送失败：本地orvik没有响应——请稍候重试（任务仍在等审批，不会自己动）",
  seeded: "（本目标来自需求访谈）",
  notOurs: "端口 8860 上的本地orvik不是本控制台启动的（它不认本控制台的令牌）：先关掉它，再点「启动本地orvik」",
} as const;
