// The dock's status line: a pending request, else the last receipt, else
// the hint.

import type { PendingControl } from "./useControlRequest";

export function DockStatus({ pending, notice, hint }: { pending: PendingControl | undefined; notice: string | undefined; hint: string }) {
  return (
    <div className="orvn-dock-status" role="status" aria-live="polite">
      {pending ? (
        <span className="orvn-pending" data-testid="pending-receipt">
          ⟳ 已发送{pending.kind === "pause" ? "暂停" : "取消"}请求（目标 {pending.targetId}），等待服务端回执…未回执前不视为已执行
        </span>
      ) : notice ? (
        notice
      ) : (
        <span className="orvn-dock-hint">{hint}</span>
      )}
    </div>
  );
}
