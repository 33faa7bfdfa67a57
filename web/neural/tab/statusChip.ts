// The tab's status chip: what is on screen and where it comes from. Demo
// data is always named as demo data; backend data names the interface and,
// on the desktop, the state of the live stream (or its notice while it has
// one). A failure's text is said once: where the body explains it, the chip
// names the state alone.

import type { RuntimeId } from "../../bridge/runtime";
import type { DataState, LoadStatus, SubscriptionState, TabFields } from "./tabStore";

export interface StatusChip {
  className: string;
  testId: string;
  text: string;
}

const LOAD_LABELS: Readonly<Record<Exclude<LoadStatus, "ok">, string>> = {
  empty: "空态",
  offline: "断线（不降级 Mock）",
  reconnecting: "重连中",
  permission: "权限不足",
};

function streamLabel(subscription: SubscriptionState, dataState: DataState, notice: string): string {
  switch (subscription) {
    case "open":
      if (notice !== "") return `·${notice}`;
      return dataState === "live" ? "·实时数据可用" : dataState === "syncing" ? "·数据同步中" : "·传输已连";
    case "reconnecting":
      return "·订阅重连中";
    case "connecting":
      return "·订阅建立中";
    default:
      return "·未订阅";
  }
}

/** Where the tab says the message: in the chip, or in the body that explains the failure. */
export type MessageAt = "chip" | "body";

export function statusChip(fields: Readonly<TabFields>, dataMode: string, runtime: RuntimeId, tenant: string, messageAt: MessageAt): StatusChip {
  const { loadStatus, message } = fields;
  if (loadStatus !== "ok") {
    const said = messageAt === "chip" ? message.slice(0, 60) : "";
    return {
      className: `orvd-status-chip orvd-st-${loadStatus}`,
      testId: "neural-status",
      text: `${LOAD_LABELS[loadStatus]} ${said}`.trimEnd(),
    };
  }
  if (dataMode === "mock") return { className: "orvd-status-chip orvd-st-mock", testId: "neural-status-demo", text: "Mock 演示数据（非实时业务）" };
  if (dataMode === "replay") return { className: "orvd-status-chip orvd-st-mock", testId: "neural-status-demo", text: "回放数据（历史录制，非实时）" };
  const stream = runtime === "deskhost" ? streamLabel(fields.subscription, fields.dataState, fields.notice) : "";
  return {
    className: "orvd-status-chip orvd-st-ok",
    testId: "neural-status-ok",
    text: `已连接（${dataMode === "live" ? "远程生产接口" : "本地受控接口"}·租户 ${tenant}）${stream}`,
  };
}

/** Before a mode's run has set its first state (a switch, the tab opened): nothing of another mode stays on screen. */
export function switchingChip(): StatusChip {
  return { className: "orvd-status-chip orvd-st-empty", testId: "neural-status", text: "载入中" };
}

export const switchingText = (modeLabel: string) => `正在载入「${modeLabel}」…`;
