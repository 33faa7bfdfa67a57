// The line under the stage with its latest frame rate and draw counts.

import type { NeuralPerfSample } from "../stage/renderer";

export function PerfLine({ perf }: { perf: NeuralPerfSample }) {
  return (
    <div className="orvn-perf" data-testid="perf-hud" title="渲染性能采样（每秒）">
      {perf.fps} FPS · {perf.drawCalls} draw · {perf.triangles} tri
    </div>
  );
}
