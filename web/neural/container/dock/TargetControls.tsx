// The dock's target choice with its pause and cancel buttons, each there
// only when the backend allows it; all wait while a request is pending.

import type { ControlKind, DockTarget } from "./useControlRequest";

interface TargetControlsProps {
  targets: readonly DockTarget[];
  target: DockTarget | undefined;
  canPause: boolean;
  canCancel: boolean;
  pending: boolean;
  onChoose(id: string): void;
  onControl(kind: ControlKind): void;
}

export function TargetControls({ targets, target, canPause, canCancel, pending, onChoose, onControl }: TargetControlsProps) {
  return (
    <>
      <label className="orvn-sr-only" htmlFor="orvn-target-select">
        控制目标选择
      </label>
      <select id="orvn-target-select" className="orvn-dock-select" disabled={pending} value={target?.id ?? ""} onChange={(e) => onChoose(e.target.value)}>
        {targets.length === 0 ? (
          <option value="">无可控目标</option>
        ) : (
          targets.map((t) => (
            <option key={t.id} value={t.id}>
              {t.label}（版本 {t.version}）
            </option>
          ))
        )}
      </select>
      {canPause && (
        <button type="button" className="orvn-dock-btn" disabled={!target || pending} onClick={() => onControl("pause")}>
          暂停
        </button>
      )}
      {canCancel && (
        <button type="button" className="orvn-dock-btn danger" disabled={!target || pending} onClick={() => onControl("cancel")}>
          取消
        </button>
      )}
    </>
  );
}
