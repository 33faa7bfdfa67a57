import { clockText, dataLabel } from "./model";
import type { WarModeText } from "./texts";

/** The mode's title in English and Chinese with its line under it; what data it shows and the clock. */
export function HudHead({ text, dataMode }: { text: WarModeText; dataMode: string }) {
  return (
    <div className="whud-head" data-hud-edge="top">
      <div className="whud-title">
        <h2>
          {text.en.split(" ").map((word, i) => (
            <span key={i}>{word}</span>
          ))}
          <em>{text.zh}</em>
        </h2>
        <p>{text.sub}</p>
      </div>
      <div className="whud-headright">
        <span className="whud-pill">{dataLabel(dataMode)}</span>
        <span className="whud-clock">{clockText(new Date())}</span>
      </div>
    </div>
  );
}
