// The tab's head: the data-mode bar, the motion button, the tenant of the
// backend modes and the status chip.

import type { Motion } from "../stage/renderer";
import type { StatusChip } from "./statusChip";
import { TenantField } from "./TenantField";

const MODES: readonly [string, string][] = [
  ["mock", "Mock"],
  ["replay", "回放"],
  ["controlled", "本地受控"],
  ["live", "远程生产"],
];
const MOTION_LABELS: Readonly<Record<Motion, string>> = { full: "全动", reduced: "减动", off: "暂停" };
const NEXT_MOTION: Readonly<Record<Motion, Motion>> = { full: "reduced", reduced: "off", off: "full" };

/** The mode's name on its button. */
export const modeLabel = (dataMode: string) => MODES.find(([mode]) => mode === dataMode)?.[1] ?? dataMode;

interface TabHeadProps {
  dataMode: string;
  onModeChange(mode: string): void;
  motion: Motion;
  onMotion(motion: Motion): void;
  tenant: string;
  onTenantChange(tenant: string): void;
  chip: StatusChip;
}

export function TabHead({ dataMode, onModeChange, motion, onMotion, tenant, onTenantChange, chip }: TabHeadProps) {
  const backend = dataMode === "controlled" || dataMode === "live";
  return (
    <div className="orvd-neural-head">
      <div className="orvd-modebar" role="group" aria-label="数据模式">
        {MODES.map(([mode, label]) => (
          <button key={mode} type="button" className={mode === dataMode ? "on" : undefined} aria-pressed={mode === dataMode} onClick={() => onModeChange(mode)}>
            {label}
          </button>
        ))}
      </div>
      <button
        type="button"
        className="orvd-motion"
        data-testid="orvd-motion"
        title="动效三档：全动 / 减动 / 暂停（尊重系统减少动态偏好）"
        onClick={() => onMotion(NEXT_MOTION[motion])}
      >
        动效·{MOTION_LABELS[motion]}
      </button>
      {backend && <TenantField tenant={tenant} onTenantChange={onTenantChange} />}
      <span className={chip.className} data-testid={chip.testId} title={chip.text}>
        {chip.text}
      </span>
    </div>
  );
}
