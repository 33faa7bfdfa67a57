// The data-quality line under the top bar: the first two warnings of the
// normalised snapshot and what it dropped.

import type { NeuralRenderModel } from "../model/renderModel";

export function warningText(model: NeuralRenderModel): string | undefined {
  const { warnings, dropped } = model;
  if (warnings.length === 0 && dropped.nodes + dropped.edges + dropped.pulses === 0) return undefined;
  const more = warnings.length > 2 ? ` 等 ${warnings.length} 条` : "";
  return `数据质量提示：${warnings.slice(0, 2).join("；")}${more}（已剔除：节点 ${dropped.nodes}·边 ${dropped.edges}·无效脉冲 ${dropped.pulses}）`;
}

export function DataWarnings({ model }: { model: NeuralRenderModel }) {
  const warning = warningText(model);
  if (!warning) return null;
  return (
    <div className="orvn-warnings" role="alert" data-testid="data-warnings">
      <span aria-hidden="true">⚠</span> {warning}
    </div>
  );
}
