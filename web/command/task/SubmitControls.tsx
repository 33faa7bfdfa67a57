// The confirmed submission: the optional grant references and structured
// inputs, and the one button that submits the frozen contract (or, once the
// revision is stale, previews again).
import type { CommandRoad } from "../useCommandRoad";

const INPUTS_EXAMPLE = JSON.stringify({ rows: [{ name: "一月", value: 1 }] });

function submitLabel(road: CommandRoad): string {
  if (road.submitBusy) return "提交中…";
  if (road.stale) return "预览已过期（重新预览）";
  if (road.submittable) return "确认提交执行（冻结合同 prepared_id）";
  return "请先完成受信准备（普通流程必经）";
}

function AdvancedInputs({ road }: { road: CommandRoad }) {
  return (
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
  );
}

export function SubmitControls({ road }: { road: CommandRoad }) {
  const { stale } = road;
  const { frozen } = road.road;
  return (
    <>
      <AdvancedInputs road={road} />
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
  );
}
