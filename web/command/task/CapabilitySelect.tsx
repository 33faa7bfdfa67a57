// The registered capabilities a revision may be frozen with, offered when the
// preview settled on none (or its revision went stale); a choice opens a new
// revision. Above it, what the preview said of its capability.
import type { CommandRoad } from "../useCommandRoad";

export function CapabilityNotes({ road }: { road: CommandRoad }) {
  return (
    <>
      {road.capNote && (
        <div className="orvd-cap-note" data-testid="orvd-cap-note">
          {road.capNote}
        </div>
      )}
      {road.replaced && (
        <div className="orvd-note" data-testid="orvd-preview-replaced">
          原通用建议已由显式能力选择替换——仅供参考，不可再用于执行（受信准备以所选能力合同为准）。
        </div>
      )}
    </>
  );
}

export function CapabilitySelect({ road }: { road: CommandRoad }) {
  return (
    <div className="orvd-zone" data-testid="orvd-capability-select">
      <div className="orvd-zone-title">
        {road.selectionRequired
          ? "选择可执行能力（服务端要求显式选择）（A18 计划命中多个可执行候选——显式选择一项生成新的确认修订）"
          : "从已登记能力开始（服务端已登记、带 active 版本的可执行能力——选择后生成新的确认修订；原通用建议将被替换）"}
      </div>
      <select
        className="orvd-select"
        data-testid="orvd-capability-options"
        value=""
        onChange={(e) => {
          const option = road.options[Number(e.target.value)];
          if (option) void road.selectCapability(option);
        }}
      >
        <option value="" disabled>
          选择已登记能力…（{road.options.length} 项可执行）
        </option>
        {road.options.map((o, i) => (
          <option key={`${o.id}@${o.version}`} value={i}>
            {o.id}@{o.version}
          </option>
        ))}
      </select>
    </div>
  );
}
