// A node state as glyph and label; the glyph is decoration, the label is read.

import { STATE_STYLES, isOneOf, NODE_STATES } from "../lib/neural-graph/vocabulary";

export function StateBadge({ state }: { state: string }) {
  const style = STATE_STYLES[isOneOf(NODE_STATES, state) ? state : "unknown"];
  return (
    <span className={`orvn-badge orvn-state-${style.tone}`} title={`状态：${style.label}`}>
      <span aria-hidden="true">{style.glyph}</span>
      <span className="orvn-badge-text">{style.label}</span>
    </span>
  );
}
