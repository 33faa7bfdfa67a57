// The explicit submission: capability choice, trusted preparation, the
// confirmed submit of the frozen contract, and the run card.
import type { PreparedContract, RunCard } from "./revision";
import type { CommandRoad } from "./useCommandRoad";

const INPUTS_EXAMPLE = JSON.stringify({ rows: [{ name: "一月", value: 1 }] });

function Contract({ contract }: { contract: PreparedContract }) {
  return (
    <div className="orvd-prepared" data-testid="orvd-prepared-info">
      <div>
        ✅ 已冻结（服务端）：能力 {contract.capability} 版本 {contract.version}
        {contract.digestFull && ` digest ${contract.digestFull.slice(0, 16)}…`}（租户 {contract.tenant}）——摘要比对：
        {contract.digestVerified ? (
          <span className="orvd-tone-green">✅ 所选合同与冻结一致</span>
        ) : (
          <span className="orvd-tone-orange">⚠ 未完成（任一侧未提供 digest——不伪造比对成功）</span>
        )}
      </div>
      <div>数据摘要：{contract.inputsSummary}</div>
      <div>
        验收判据（服务端生成，不可削弱）：{contract.acceptanceSummary}；成本：<b>未知（未计价≠0）</b>
      </div>
      {contract.taskLabel && <div>任务标签（服务端生成）：{contract.taskLabel}</div>}
      <div className="orvd-faint">
        prepared_id {contract.preparedId.slice(0, 20)}…（g{contract.generation}·提交将整包引用此冻结合同）
      </div>
    </div>
  );
}

function Card({ card, road }: { card: RunCard; road: CommandRoad }) {
  return (
    <div className="orvd-task-card" data-testid="orvd-task-card">
      <div className="orvd-task-run">run {card.runKey}</div>
      <div>目标：{card.goal.slice(0, 80)}</div>
      <div>状态：{card.status || "待刷新"}（神经星环图同 run 节点由 SSE 实时更新）</div>
      <div className="orvd-faint">
        上下文：租户 {card.tenant} · 修订 g{card.generation} · 幂等 {card.idemKey.slice(0, 14)}…（刷新/取消仅作用于本卡上下文）
      </div>
      <div className="orvd-actions">
        <button type="button" className="orvd-btn" data-testid="orvd-refresh-btn" disabled={road.submitBusy} onClick={() => void road.recallRun()}>
          刷新状态
        </button>
        <button type="button" className="orvd-btn orvd-btn-danger" data-testid="orvd-cancel-btn" disabled={road.submitBusy} onClick={() => void road.cancelRun()}>
          取消任务
        </button>
        <button type="button" className="orvd-btn" data-testid="orvd-new-task-btn" onClick={road.newTask}>
          新建下一任务
        </button>
      </div>
      <p className="orvd-note">取消需最新快照版本（陈旧 409 自动要求刷新）；取消在动作边界生效，在途副作用如实保留，不宣称回滚。</p>
    </div>
  );
}

function submitLabel(road: CommandRoad): string {
  if (road.submitBusy) return "提交中…";
  if (road.stale) return "预览已过期（重新预览）";
  if (road.submittable) return "确认提交执行（冻结合同 prepared_id）";
  return "请先完成受信准备（普通流程必经）";
}

export function TaskPanel({ road, dataMode }: { road: CommandRoad; dataMode: string }) {
  const { real, plan, stale } = road;
  const { frozen, prepared, card } = road.road;
  const open = real && plan !== null && card === null;
  const choose = road.options.length > 0 && (!frozen?.capability || stale);
  return (
    <section className="orvd-panel orvd-task-panel">
      <h3>任务执行（显式提交·冻结上下文）</h3>
      <p className="orvd-note">执行身份：当前租户自动匹配 A 可信 profile（主体/授权自动携带——普通用户无需读数据库/填 grant_id）；高级联调区仅额外覆盖。</p>
      {!real && (
        <div className="orvd-notice" data-testid="orvd-submit-disabled">
          当前为{dataMode === "mock" ? "Mock 演示" : "回放"}模式：提交禁用——演示/回放绝不暗中调用真实执行。切换「本地受控/远程生产」并预览后提交。
        </div>
      )}
      {real && plan === null && card === null && <div className="orvd-note">先在上方生成真实计划预览，再显式提交（预览本身不执行任何动作）。</div>}
      {stale && card === null && (
        <div className="orvd-alert" role="alert" data-testid="orvd-stale-draft">
          关键字段已修改：旧预览与幂等键已作废——重新生成预览后再提交（防止旧批准被复用于新内容）。
        </div>
      )}
      {open && (
        <>
          {road.capNote && (
            <div className="orvd-cap-note" data-testid="orvd-cap-note">
              {road.capNote}
            </div>
          )}
          {road.replaced && (
            <div className="orvd-note" data-testid="orvd-preview-replaced">
              原通用建议已由显式能力选择替换——仅供参考，不可再用于执行（受信准备以所选能力合同为准）。
            </div>
          )}
          {choose && (
            <div className="orvd-zone" data-testid="orvd-capability-select">
              <div className="orvd-zone-title">
                {road.selectionRequired
                  ? "选择可执行能力（服务端要求显式选择）（A18 计划命中多个可执行候选——显式选择一项生成新的确认修订）"
                  : "从已登记能力开始（服务端已登记、带 active 版本的可执行能力——选择后生成新的确认修订；原通用建议将被替换）"}
              </div>
              <select
                className="orvd-select"
                data-testid="orvd-capability-options"
                value=""
                onChange={(e) => {
                  const option = road.options[Number(e.target.value)];
                  if (option) void road.selectCapability(option);
                }}
              >
                <option value="" disabled>
                  选择已登记能力…（{road.options.length} 项可执行）
                </option>
                {road.options.map((o, i) => (
                  <option key={`${o.id}@${o.version}`} value={i}>
                    {o.id}@{o.version}
                  </option>
                ))}
              </select>
            </div>
          )}
          {frozen?.capability && (
            <div className="orvd-zone" data-testid="orvd-prepare-zone">
              <div className="orvd-zone-title">
                受信准备<span className="orvd-faint">（服务端冻结合同，零执行零扣费；修改目标/输入/能力后须重新准备）</span>
              </div>
              {prepared ? (
                <Contract contract={prepared} />
              ) : (
                <div className="orvd-actions">
                  <button
                    type="button"
                    className="orvd-btn orvd-btn-primary"
                    data-testid="orvd-prepare-btn"
                    disabled={road.prepareBusy || stale}
                    onClick={() => void road.prepareTask()}
                  >
                    {road.prepareBusy ? "准备中…" : "生成受信准备（冻结能力与判据）"}
                  </button>
                  <span className="orvd-faint">准备后展示冻结详情，确认才提交执行</span>
                </div>
              )}
              {road.prepareError && (
                <div className="orvd-alert" role="alert" data-testid="orvd-prepare-error">
                  {road.prepareError.slice(0, 180)}
                </div>
              )}
            </div>
          )}
          <details className="orvd-advanced" data-testid="orvd-submit-advanced">
            <summary>授权引用与结构化输入（可选高级联调区；沿用 A 已签发的 grant，本桌面不签发不批准）</summary>
            <input
              className="orvd-field"
              data-testid="orvd-grant-ref"
              placeholder="授权引用 grant_id（空格/逗号分隔多项；留空=无授权提交，授权闸如实裁决）"
              value={road.draft.grants}
              onChange={(e) => road.editDraft({ grants: e.target.value })}
            />
            <textarea
              className="orvd-field"
              data-testid="orvd-inputs"
              rows={3}
              placeholder={`结构化输入 JSON（如 ${INPUTS_EXAMPLE}；留空=纯文本目标）`}
              value={road.draft.inputs}
              onChange={(e) => road.editDraft({ inputs: e.target.value })}
            />
          </details>
          <div className="orvd-actions">
            <button
              type="button"
              className="orvd-btn orvd-btn-primary"
              data-testid="orvd-submit-btn"
              disabled={road.submitBusy || (stale ? road.previewBusy : !road.submittable)}
              onClick={() => void (stale ? road.previewGoal() : road.submitTask())}
            >
              {submitLabel(road)}
            </button>
            {frozen && (
              <span className="orvd-faint">
                冻结修订 g{frozen.generation}·幂等 {frozen.idemKey.slice(0, 14)}…（双击只发一次；超时重试复用原冻结请求）
              </span>
            )}
          </div>
        </>
      )}
      {road.submitError && (
        <div className="orvd-alert" role="alert" data-testid="orvd-submit-error">
          {road.submitError.slice(0, 220)}
        </div>
      )}
      {card && <Card card={card} road={road} />}
      {real && (
        <div className="orvd-recall">
          <input
            className="orvd-field"
            data-testid="orvd-recall-input"
            placeholder="按 run_key 找回任务（同租户，如 agentloop:goal-…）"
            value={road.recallInput}
            onChange={(e) => road.setRecallInput(e.target.value)}
          />
          <button
            type="button"
            className="orvd-btn"
            data-testid="orvd-recall-btn"
            disabled={road.recallInput.trim() === "" || road.submitBusy}
            onClick={() => void road.recallRun(road.recallInput)}
          >
            找回
          </button>
        </div>
      )}
    </section>
  );
}
