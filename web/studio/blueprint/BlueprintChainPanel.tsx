// The server's blueprint road under the studio (real data modes only): save,
// list and restore, the trusted preparation of a frozen multi-step plan, an
// explicit confirmation, the submission that references that plan whole, and
// the run card with its artifacts read back and checked.
import type { AuditStore } from "../../audit/auditStore";
import type { NativeBridge } from "../../bridge/nativeBridge";
import { filled, shown } from "../../bridge/values";
import { integrityLabel, integrityOf } from "../../lib/runs/integrity";
import { artifactName, EDITOR_PLACEHOLDER, grantLabel } from "./blueprintTexts";
import { useBlueprintChain, type BlueprintChain } from "./useBlueprintChain";

export interface BlueprintChainPanelProps {
  bridge: NativeBridge;
  audit: AuditStore;
}

const NOT_SENT = "（未回传）";

function PreparedPlan({ chain }: { chain: BlueprintChain }) {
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

function RunCard({ chain }: { chain: BlueprintChain }) {
  const card = chain.card;
  if (!card) return null;
  return (
    <div className="orvd-bp-run-card" data-testid="bp-run-card">
      <div className="orvd-bp-run-key">run {card.runKey}</div>
      <div>状态：{card.status || "待刷新"}（神经星环图同 run 节点由 SSE 实时更新）</div>
      <div className="orvd-bp-faint">上下文：租户 {card.tenant}（刷新/取消仅作用于本卡上下文）</div>
      <div className="orvd-bp-actions">
        <button type="button" className="orvd-btn" data-testid="bp-refresh-btn" disabled={chain.busy !== ""} onClick={() => void chain.refresh()}>
          刷新状态与产物
        </button>
        <button type="button" className="orvd-btn orvd-btn-danger" data-testid="bp-cancel-btn" disabled={chain.busy !== ""} onClick={() => void chain.cancel()}>
          取消任务
        </button>
      </div>
      <p className="orvd-bp-faint">取消需最新快照版本（陈旧 409 自动要求刷新）；取消在动作边界生效，在途副作用如实保留，不宣称回滚。</p>
      <ul className="orvd-bp-artifacts" data-testid="bp-artifacts">
        {chain.artifacts.map((a, i) => {
          const state = integrityOf(a);
          return (
            <li key={i}>
              {a.promoted ? <span className="orvd-tone-green">完整产物</span> : <span className="orvd-tone-orange">中间产物（如实保留）</span>} 完整性：
              <span className={state === "intact" ? "orvd-tone-green" : "orvd-tone-gray"}>{integrityLabel(state).label}</span> {artifactName(a, i)} · {shown(a.size_bytes) || "?"}B
              {filled(a.recorded_sha256) ? ` · 记录 sha256 ${a.recorded_sha256.slice(0, 10)}…` : ""}
              {filled(a.artifact_id) && state === "intact" && (
                <button type="button" className="orvd-btn orvd-btn-small" data-testid={`bp-art-read-${i}`} onClick={() => void chain.readBack(a, i)}>
                  读回核对
                </button>
              )}
            </li>
          );
        })}
      </ul>
      {chain.artifactNote && (
        <div className="orvd-bp-note" role="status" data-testid="bp-artifact-note">
          {chain.artifactNote}
        </div>
      )}
    </div>
  );
}

export function BlueprintChainPanel({ bridge, audit }: BlueprintChainPanelProps) {
  const chain = useBlueprintChain(bridge, audit);
  const busy = chain.busy !== "";
  return (
    <section className="orvd-panel orvd-bp-panel" data-testid="bp-section">
      <h3>服务器蓝图链（真实链 · 保存 → 受信准备 → 确认 → 提交）</h3>
      <p className="orvd-bp-faint">
        正式链路：蓝图草稿保存到服务器（cmdcenter 身份，主体由宿主 profile 注入）→ 受信准备（服务端冻结多步骤计划：钉版/绑定/权限/验收）→ 显式确认 → 提交执行（复用 task_submit
        整包引用 prepared_id）。本区块零本地伪造：任何一步被拒都如实显示。
      </p>
      <div className="orvd-bp-actions">
        <button type="button" className="orvd-btn" data-testid="bp-template-btn" onClick={chain.fillTemplate}>
          填入双积木模板（data.numbers → office.summary）
        </button>
        <button type="button" className="orvd-btn" data-testid="bp-list-btn" onClick={() => void chain.refreshList()}>
          刷新蓝图列表
        </button>
      </div>
      <textarea
        className="orvd-bp-json"
        data-testid="bp-json"
        rows={8}
        placeholder={EDITOR_PLACEHOLDER}
        aria-label="蓝图 JSON"
        value={chain.editor}
        onChange={(e) => chain.setEditor(e.target.value)}
      />
      <div className="orvd-bp-actions">
        <button type="button" className="orvd-btn orvd-btn-primary" data-testid="bp-save-btn" disabled={busy || chain.editor.trim() === ""} onClick={() => void chain.save()}>
          {busy ? "处理中…" : "保存到服务器（零执行）"}
        </button>
        {chain.selectedId && <span data-testid="bp-selected">当前蓝图：{chain.selectedId}</span>}
      </div>
      {chain.saveInfo && (
        <div className="orvd-bp-note" role="status" data-testid="bp-save-info">
          {chain.saveInfo}
        </div>
      )}
      {chain.error && (
        <div className="orvd-bp-alert" role="alert" data-testid="bp-error">
          {chain.error.slice(0, 220)}
        </div>
      )}
      {chain.listNote && (
        <div className="orvd-bp-faint" data-testid="bp-list-note">
          {chain.listNote}
        </div>
      )}
      {chain.list.length > 0 && (
        <ul className="orvd-bp-list" data-testid="bp-list">
          {chain.list.map((item, i) => {
            const missing = Array.isArray(item.missing) ? item.missing.map(shown) : [];
            return (
              <li key={i}>
                <b>{shown(item.name)}</b> 修订 {shown(item.revision)} · {shown(item.saved_at)}
                {missing.length > 0 && <span className="orvd-tone-red"> 缺能力：{missing.join("、")}</span>}
                <div className="orvd-bp-faint">{[...shown(item.goal)].slice(0, 80).join("")}</div>
                <button
                  type="button"
                  className="orvd-btn orvd-btn-small"
                  data-testid={`bp-restore-${i}`}
                  disabled={busy || !filled(item.blueprint_id)}
                  onClick={() => void chain.restore(shown(item.blueprint_id))}
                >
                  恢复此蓝图
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {chain.grantsError && (
        <div className="orvd-tone-red orvd-bp-grants-err" data-testid="bp-grants-err">
          授权列表加载失败：{chain.grantsError.slice(0, 120)}（提交可能因缺授权被拒）
        </div>
      )}
      {chain.grants.length > 0 && (
        <div className="orvd-bp-grants" data-testid="bp-grants">
          可用授权（提交时自动引用；撤权/用尽由服务端如实裁决）：
          {chain.grants.map((g, i) => {
            const id = shown(g.grant_id);
            return (
              <label key={`${id}:${i}`} className="orvd-bp-grant">
                <input
                  type="checkbox"
                  data-testid={`bp-grant-${id}`}
                  disabled={id === ""}
                  checked={id !== "" && chain.chosenGrants.includes(id)}
                  onChange={(e) => chain.toggleGrant(id, e.target.checked)}
                />
                {grantLabel(g)}
              </label>
            );
          })}
        </div>
      )}
      {chain.selectedId && (
        <div className="orvd-bp-actions">
          <button type="button" className="orvd-btn" data-testid="bp-prepare-btn" disabled={busy} onClick={() => void chain.prepare()}>
            正式准备（服务端冻结计划，零执行零扣费）
          </button>
        </div>
      )}
      {chain.prepareError && (
        <div className="orvd-bp-alert" role="alert" data-testid="bp-prepare-error">
          {chain.prepareError.slice(0, 260)}
        </div>
      )}
      <PreparedPlan chain={chain} />
      {chain.runError && (
        <div className="orvd-bp-alert" role="alert" data-testid="bp-run-error">
          {chain.runError.slice(0, 220)}
        </div>
      )}
      <RunCard chain={chain} />
    </section>
  );
}
