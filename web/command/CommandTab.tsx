// The command and approval tab: one goal taken through preview, capability
// choice, trusted preparation and a confirmed submission to a run card, with
// the desktop event views, the run's artifacts and the evidence panel.
import "./command.css";
import type { RuntimeId } from "../bridge/runtime";
import { useDesktopEvents } from "../lib/desktop-events/useDesktopEvents";
import { ArtifactsPanel } from "./artifacts/ArtifactsPanel";
import { DesktopEventPanels } from "./DesktopEventPanels";
import { GoalPanel } from "./GoalPanel";
import { TaskPanel } from "./task/TaskPanel";
import { useCommandRoad, type RoadInput } from "./useCommandRoad";

export type { EvidenceSeed } from "./evidence";

export interface CommandTabProps extends RoadInput {
  runtime?: RuntimeId;
}

function LocateChip({ text }: { text: string }) {
  return (
    <div className="orvd-status-chip orvd-st-ok orvd-evidence-locate" data-testid="orvd-evidence-locate" role="status" title={text}>
      <span className="orvd-locate-mark" aria-hidden="true">
        ⌖
      </span>{" "}
      {text}
    </div>
  );
}

function EvidenceLevelsPanel() {
  return (
    <section className="orvd-panel orvd-l5l6" data-testid="orvd-l5l6">
      <h3>L5 / L6 证据面板（如实呈现）</h3>
      <p>
        <b>L5</b>：候选机制证据（集成测试环境）——生产证据待 A 侧接入后采集；不以视觉暗示已达标。
      </p>
      <p>
        <b>L6</b>：证据不足，不能认定已通过（30 天观测窗未开启；指标数据缺失如实显示）。
      </p>
    </section>
  );
}

export function CommandTab({ bridge, audit, dataMode, tenant, goalSeed = "", evidenceSeed = null, runtime = "mock" }: CommandTabProps) {
  const road = useCommandRoad({ bridge, audit, dataMode, tenant, goalSeed, evidenceSeed });
  const feed = useDesktopEvents(bridge);
  return (
    <div className="orvd-tab orvd-command" data-testid="orvd-page-command">
      {road.locateText && <LocateChip text={road.locateText} />}
      <GoalPanel road={road} runtime={runtime} />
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
      <EvidenceLevelsPanel />
    </div>
  );
}
