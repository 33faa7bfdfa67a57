// The command and approval tab: one goal taken through preview, capability
// choice, trusted preparation and a confirmed submission to a run card, with
// the desktop event views, the run's artifacts and the evidence panel.
import "./command.css";
import type { RuntimeId } from "../bridge/runtime";
import { FailureExplained } from "../lib/failure/FailureExplained";
import { useDesktopEvents } from "../lib/desktop-events/useDesktopEvents";
import { ArtifactsPanel } from "./artifacts/ArtifactsPanel";
import { DesktopEventPanels } from "./DesktopEventPanels";
import { PlanView } from "./PlanView";
import { TaskPanel } from "./TaskPanel";
import { useCommandRoad, type RoadInput } from "./useCommandRoad";

export type { EvidenceSeed } from "./evidence";

export interface CommandTabProps extends RoadInput {
  runtime?: RuntimeId;
}

const SAMPLE_TITLE = (range: string) => `合成 12 行试用数据（行号 ${range}）填入下方输入，仅供预览，不提交不扣额`;

export function CommandTab({ bridge, audit, dataMode, tenant, goalSeed = "", evidenceSeed = null, runtime = "mock" }: CommandTabProps) {
  const road = useCommandRoad({ bridge, audit, dataMode, tenant, goalSeed, evidenceSeed });
  const feed = useDesktopEvents(bridge);
  const goalBlank = road.draft.goal.trim() === "";
  return (
    <div className="orvd-tab orvd-command" data-testid="orvd-page-command">
      {road.locateText && (
        <div className="orvd-status-chip orvd-st-ok orvd-evidence-locate" data-testid="orvd-evidence-locate" role="status" title={road.locateText}>
          <span className="orvd-locate-mark" aria-hidden="true">
            ⌖
          </span>{" "}
          {road.locateText}
        </div>
      )}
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
        <div className="orvd-sample-row">
          <span className="orvd-faint">合成试用数据（仅填充输入，不准备/不提交/不扣额）：</span>
          <button type="button" className="orvd-btn" data-testid="orvd-sample-j1" title={SAMPLE_TITLE("1..12")} onClick={() => road.loadSample("J1")}>
            J1 样例（12 行 1..12）
          </button>
          <button type="button" className="orvd-btn" data-testid="orvd-sample-j2" title={SAMPLE_TITLE("2..24")} onClick={() => road.loadSample("J2")}>
            J2 样例（12 行 2..24）
          </button>
        </div>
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
      <TaskPanel road={road} dataMode={dataMode} />
      <DesktopEventPanels feed={feed} />
      <ArtifactsPanel
        bridge={bridge}
        audit={audit}
        runtime={runtime}
        card={road.road.card}
        artifacts={road.artifacts}
        error={road.artifactsError}
        onError={road.setArtifactsError}
      />
      <section className="orvd-panel orvd-l5l6" data-testid="orvd-l5l6">
        <h3>L5 / L6 证据面板（如实呈现）</h3>
        <p>
          <b>L5</b>：候选机制证据（集成测试环境）——生产证据待 A 侧接入后采集；不以视觉暗示已达标。
        </p>
        <p>
          <b>L6</b>：证据不足，不能认定已通过（30 天观测窗未开启；指标数据缺失如实显示）。
        </p>
      </section>
    </div>
  );
}
