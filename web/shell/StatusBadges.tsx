// The header's status area: the data mode, the runtime, the running version
// once known, and a newer release to install once the update watch found one.
import type { RuntimeId } from "../bridge/runtime";
import { DATA_MODE_LABELS } from "./tabs";
import type { Updates } from "./useUpdates";

function UpdateBadge({ updates }: { updates: Updates }) {
  const { update, installing } = updates;
  if (!update) return null;
  return (
    <button
      type="button"
      className="orvd-update-badge"
      data-testid="orvd-update-badge"
      disabled={installing}
      title={update.notes || `点击下载并安装新版本 v${update.version}（安装完成后应用自动重启）`}
      onClick={() => void updates.install()}
    >
      {installing ? "⏳ 正在下载安装…（完成后自动重启）" : `🚀 新版本 v${update.version} — 点击更新`}
    </button>
  );
}

export function StatusBadges({ dataMode, runtime, updates }: { dataMode: string; runtime: RuntimeId; updates: Updates }) {
  const { version } = updates;
  return (
    <div className="orvd-status">
      <span className={`orvd-badge orvd-mode-${dataMode}`} data-testid="data-mode-badge">
        {DATA_MODE_LABELS[dataMode] ?? dataMode}
      </span>
      <span className={`orvd-badge orvd-runtime-${runtime}`}>{runtime === "deskhost" ? "桌面运行时" : "浏览器预览（Mock 桥）"}</span>
      {version && (
        <span className="orvd-version-badge" data-testid="orvd-version-badge" title={`当前版本 v${version}`}>
          v{version}
        </span>
      )}
      <UpdateBadge updates={updates} />
    </div>
  );
}
