// The plan the server froze for the selected blueprint: its steps pinned by
// version and digest, bindings, permissions and acceptance; the explicit
// confirmation and the submission that references it whole.
import type { BlueprintChain } from "./useBlueprintChain";

const NOT_SENT = "（未回传）";

export function PreparedPlan({ chain }: { chain: BlueprintChain }) {
  const p = chain.prepared;
  if (!p) return null;
  return (
    <div className="orvd-bp-prepared" data-testid="bp-prepared">
      <div>
        <b>冻结计划（服务端权威）</b>：{p.steps.length} 步 · plan_digest {p.planDigest ? `${p.planDigest.slice(0, 16)}…` : NOT_SENT} · 任务标签 {p.taskLabel || NOT_SENT} · 验收模式{" "}
        {p.acceptanceMode || NOT_SENT}
      </div>
      <ol className="orvd-bp-steps">
        {p.steps.map((s, i) => (
          <li key={i}>
            <b>{s.stepId}</b>：{s.name}@{s.version}
            {s.digest ? ` digest ${s.digest.slice(0, 12)}…` : "（digest 未回传）"}
            <div className="orvd-bp-faint">
              绑定：{s.bindings}；依赖：{s.needs}
            </div>
          </li>
        ))}
      </ol>
      <div className="orvd-bp-auth">权限：{p.authSummary}</div>
      <div>
        验收判据（服务端生成，不可削弱）：{p.acceptanceSummary}；成本：<b>未知（未计价≠0）</b>
      </div>
      <div className="orvd-bp-faint">
        prepared_id {p.preparedId.slice(0, 20)}…（提交将整包引用此冻结合同；幂等 {p.idemKey.slice(0, 14)}…）
      </div>
      <label className="orvd-bp-confirm-row" data-testid="bp-confirm-row">
        <input type="checkbox" data-testid="bp-confirm-check" checked={chain.confirmed} onChange={(e) => chain.setConfirmed(e.target.checked)} />
        我已核对冻结计划的步骤/版本摘要/绑定/权限/验收，确认提交执行
      </label>
      <button type="button" className="orvd-btn orvd-btn-primary" data-testid="bp-submit-btn" disabled={!chain.confirmed || chain.busy !== ""} onClick={() => void chain.submit()}>
        {chain.busy === "submit" ? "提交中…" : "提交执行（冻结合同 prepared_id）"}
      </button>
    </div>
  );
}
