// The trusted preparation of the frozen revision: the button that asks for
// it, then the contract the server froze.
import type { PreparedContract } from "../revision";
import type { CommandRoad } from "../useCommandRoad";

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

export function PreparationZone({ road }: { road: CommandRoad }) {
  const { prepared } = road.road;
  return (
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
            disabled={road.prepareBusy || road.stale}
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
  );
}
