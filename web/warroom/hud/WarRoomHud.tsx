// The heads-up display over every mode: decoration for a display wall,
// hidden from assistive technology and not interactive. It re-renders on its
// 1.4 s tick and when the snapshot changes; the frame-rate meter only counts.
import type { WarRoomModeKey, WarSnapshot } from "../modes";
import { AgentArray } from "./AgentArray";
import { HudBottom } from "./HudBottom";
import { HudHead } from "./HudHead";
import { agentArray, hudCounts, pipeline, tokenRate } from "./model";
import { PipelinePanel } from "./PipelinePanel";
import { WAR_MODE_TEXTS } from "./texts";
import { useFrameRateMeter } from "./useFrameRateMeter";
import { useHudTick } from "./useHudTick";

export interface WarRoomHudProps {
  mode: WarRoomModeKey;
  data: WarSnapshot;
  dataMode: string;
}

export function WarRoomHud({ mode, data, dataMode }: WarRoomHudProps) {
  const { k, events } = useHudTick(data);
  const meter = useFrameRateMeter(mode, data.nodes.length === 0);
  const text = WAR_MODE_TEXTS[mode];
  const nodes = data.nodes;
  const counts = hudCounts(nodes);
  return (
    <div className="whud" aria-hidden="true">
      <HudHead text={text} dataMode={dataMode} />
      <AgentArray agents={agentArray(nodes, k)} k={k} />
      <PipelinePanel stages={pipeline(nodes, text.stages, k)} counts={counts} fps={meter.rate} tokens={tokenRate(k)} />
      <HudBottom events={events} code={text.code} mode={mode} counts={counts} />
    </div>
  );
}
