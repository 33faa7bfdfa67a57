import { Figures } from "./Figures";
import { twoDigits as two, type HudCounts, type HudStage } from "./model";

/** Panels 02 and 03 on the right: the mode's six stages with their loads, and the telemetry. */
export function PipelinePanel({ stages, counts, fps, tokens }: { stages: readonly HudStage[]; counts: HudCounts; fps: number; tokens: string }) {
  return (
    <div className="whud-panel whud-right" data-hud-edge="right">
      <div className="whud-ptitle">
        <b>02</b> 工序流水 · PIPELINE <span>{stages.length} STAGES</span>
      </div>
      {stages.map((stage, g) => {
        const run = stage.state === "RUN";
        return (
          <div key={g} className={run ? "whud-stage run" : "whud-stage"}>
            <span className="whud-stage-idx">{two(g + 1)}</span>
            <div className="whud-stage-main">
              <b>{stage.name}</b>
              <div className="whud-bar">
                <i style={{ width: `${stage.load}%` }} />
              </div>
            </div>
            <span className={run ? "whud-stage-state run" : "whud-stage-state"}>{stage.state}</span>
            <span className="whud-stage-pct">{stage.load}%</span>
          </div>
        );
      })}
      <div className="whud-ptitle" style={{ marginTop: 10 }}>
        <b>03</b> 星核遥测 · TELEMETRY
      </div>
      <Figures
        figures={[
          [counts.active, "ACTIVE"],
          [fps, "FPS"],
          [tokens, "TOK/S"],
          [counts.nodes, "NODES"],
        ]}
      />
    </div>
  );
}
