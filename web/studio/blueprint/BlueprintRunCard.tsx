// The run card of the submitted blueprint: its status, refresh and cancel,
// and its artifacts with their integrity, each intact one read back and
// checked on request.
import { filled, shown } from "../../bridge/values";
import { integrityLabel, integrityOf } from "../../lib/runs/integrity";
import { artifactName } from "./blueprintTexts";
import type { BlueprintChain } from "./useBlueprintChain";

export function BlueprintRunCard({ chain }: { chain: BlueprintChain }) {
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
