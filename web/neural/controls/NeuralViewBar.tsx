// Camera presets, reset and slow auto-rotation above the stage.

import type { ViewKey } from "../stage/renderer";

export const NEURAL_VIEW_PRESETS: readonly { key: ViewKey; label: string; title: string }[] = [
  { key: "front", label: "正", title: "正视（额叶面）" },
  { key: "back", label: "后", title: "后视（枕叶面）" },
  { key: "left", label: "左", title: "左视" },
  { key: "right", label: "右", title: "右视" },
  { key: "top", label: "俯", title: "俯视" },
  { key: "three-quarter", label: "⅔", title: "三分之四默认视角" },
];

interface NeuralViewBarProps {
  onView: (key: ViewKey) => void;
  onReset: () => void;
  autoRotate: boolean;
  onToggleAutoRotate: () => void;
}

export function NeuralViewBar({ onView, onReset, autoRotate, onToggleAutoRotate }: NeuralViewBarProps) {
  return (
    <div className="orvn-viewbar" role="toolbar" aria-label="视角控制" data-testid="view-toolbar">
      {NEURAL_VIEW_PRESETS.map((preset) => (
        <button key={preset.key} type="button" title={preset.title} aria-label={preset.title} onClick={() => onView(preset.key)}>
          {preset.label}
        </button>
      ))}
      <span className="orvn-viewbar-sep" aria-hidden="true" />
      <button type="button" title="复位视角" aria-label="复位视角" onClick={onReset}>
        ⟲
      </button>
      <button
        type="button"
        className={autoRotate ? "on" : undefined}
        aria-pressed={autoRotate}
        title="慢速自动旋转（操作即停）"
        aria-label="慢速自动旋转（操作即停）"
        onClick={onToggleAutoRotate}
      >
        ↻
      </button>
    </div>
  );
}
