// The 窗口与通知设置 panel: the notification and tray switches, the hide-now
// button and why a write or the hide failed.
import type { SwitchKey, WindowSettings as Settings } from "./useWindowSettings";

const SWITCHES: readonly { key: SwitchKey; testId: string; label: string }[] = [
  { key: "notificationsEnabled", testId: "orvd-notify-switch", label: "通知开关" },
  { key: "minimizeToTray", testId: "orvd-tray-switch", label: "最小化到托盘" },
];

export function WindowSettings({ settings }: { settings: Settings }) {
  return (
    <section className="orvd-panel">
      <h3>窗口与通知设置</h3>
      <div className="orvd-switches">
        {SWITCHES.map(({ key, testId, label }) => (
          <label key={key}>
            <input type="checkbox" data-testid={testId} checked={settings.switches[key]} onChange={(e) => void settings.apply(key, e.target.checked)} /> {label}
          </label>
        ))}
        <button type="button" className="orvd-btn" data-testid="orvd-hide-now" title="马上收进系统托盘（设置项在左侧勾选）" onClick={() => void settings.hideToTray()}>
          立即最小化到托盘
        </button>
      </div>
      <p className="orvd-note">窗口布局随配置保存</p>
      {settings.error && (
        <div className="orvd-alert" role="alert" data-testid="orvd-settings-error">
          {settings.error}
        </div>
      )}
    </section>
  );
}
