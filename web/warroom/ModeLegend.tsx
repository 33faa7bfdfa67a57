import type { WarRoomModeInfo } from "./modes";

const LEGEND = [
  ["#3fb950", "成功"],
  ["#58a6ff", "执行中"],
  ["#d29922", "排队"],
  ["#c9a7ff", "等待"],
  ["#f85149", "失败"],
  ["#f0883e", "阻断"],
] as const;

/** Under the stage: the mode shown and what each node colour means. */
export function ModeLegend({ info }: { info: WarRoomModeInfo }) {
  return (
    <div className="warroom-legend">
      <span className="warroom-mode-title">
        {info.icon} {info.name}（{info.dim}）
      </span>
      {LEGEND.map(([colour, word]) => (
        <span key={word}>
          <i className="dot" style={{ background: colour }} />
          {word}
        </span>
      ))}
    </div>
  );
}
