// The natural-language command window: the goal, its preview button, the
// synthetic samples and what the preview gave (or why it failed).
import type { RuntimeId } from "../bridge/runtime";
import { FailureExplained } from "../lib/failure/FailureExplained";
import { PlanView } from "./PlanView";
import type { CommandRoad } from "./useCommandRoad";

const SAMPLE_TITLE = (range: string) => `合成 12 行试用数据（行号 ${range}）填入下方输入，仅供预览，不提交不扣额`;

function SampleRow({ road }: { road: CommandRoad }) {
  return (
    <div className="orvd-sample-row">
      <span className="orvd-faint">合成试用数据（仅填充输入，不准备/不提交/不扣额）：</span>
      <button type="button" className="orvd-btn" data-testid="orvd-sample-j1" title={SAMPLE_TITLE("1..12")} onClick={() => road.loadSample("J1")}>
        J1 样例（12 行 1..12）
      </button>
      <button type="button" className="orvd-btn" data-testid="orvd-sample-j2" title={SAMPLE_TITLE("2..24")} onClick={() => road.loadSample("J2")}>
        J2 样例（12 行 2..24）
      </button>
    </div>
  );
}

export function GoalPanel({ road, runtime }: { road: CommandRoad; runtime: RuntimeId }) {
  const goalBlank = road.draft.goal.trim() === "";
  return (
    <section className="orvd-panel">
      <h3>自然语言命令窗口（只读编排）</h3>
      <div className="orvd-goal-row">
        <input
          data-testid="orvd-goal"
          placeholder="输入目标…（只生成计划预览与 Intent，不执行）"
          value={road.draft.goal}
          onChange={(e) => road.editDraft({ goal: e.target.value })}
          onKeyDown={(e) => {
            if (e.key === "Enter") void road.previewGoal();
          }}
        />
        <button type="button" data-testid="orvd-preview-btn" disabled={goalBlank} onClick={() => void road.previewGoal()}>
          生成计划预览
        </button>
      </div>
      <SampleRow road={road} />
      {road.sampleNote && (
        <div className="orvd-note" data-testid="orvd-sample-note">
          {road.sampleNote}
        </div>
      )}
      {road.previewBusy && (
        <div className="orvd-note" data-testid="orvd-preview-busy">
          真实规划中…
        </div>
      )}
      {road.previewError && (
        <div className="orvd-alert" role="alert" data-testid="orvd-preview-error">
          <FailureExplained text={road.previewError} context={{ asked: "计划预览", identity: "capabilities_read", runtime }}>
            真实计划预览失败（不回退演示数据）：{road.previewError.slice(0, 160)}
          </FailureExplained>
        </div>
      )}
      {road.plan && <PlanView plan={road.plan} />}
    </section>
  );
}
