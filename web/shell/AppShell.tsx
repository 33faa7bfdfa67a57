import { useEffect, useState } from "react";
import { AuditStore } from "../audit/auditStore";
import type { RuntimeChoice } from "../bridge/runtime";
import type { BootSettings } from "./boot";
import { useNavigation } from "./navigation";
import type { PlaceKeeper } from "./place";
import { StartupSplash } from "./StartupSplash";
import type { TabId } from "./tabList";
import { DATA_MODE_LABELS, TABS, type TabContext } from "./tabs";
import { useBoot } from "./useBoot";
import { useFeedback } from "./useFeedback";
import { useUpdates } from "./useUpdates";
import { VIEW_RESTARTED_NOTE } from "./viewRestart";

export interface AppShellProps {
  bridgeOverride?: RuntimeChoice["bridge"];
  initialTab?: TabId;
  caoSeedOverride?: string;
  /** This load follows a restart of the desktop shell's web view. */
  viewRestarted?: boolean;
  /** Where the person was in this window: a page coming back there opens that tab in that mode, without the start-up splash. */
  place?: PlaceKeeper;
}

export function AppShell({ bridgeOverride, initialTab, caoSeedOverride, viewRestarted = false, place }: AppShellProps) {
  const [dataMode, setDataMode] = useState(place?.left?.dataMode ?? "controlled");
  const [tenant, setTenant] = useState("default");
  const [restartNote, setRestartNote] = useState(viewRestarted);
  const [audit] = useState(() => new AuditStore());
  const feedback = useFeedback();
  const {
    bridge,
    runtime,
    error: bootError,
    settled,
    retry,
  } = useBoot(bridgeOverride, ({ dataMode: mode, tenantId, feedbackUrl }: BootSettings) => {
    if (mode !== undefined) setDataMode(mode);
    if (tenantId !== undefined) setTenant(tenantId);
    if (feedbackUrl !== undefined) feedback.setUrl(feedbackUrl);
  });
  const updates = useUpdates(runtime, bridge);
  const returning = place?.left != null;
  const { active: activeTab, handoffs, navigate } = useNavigation(place?.left?.tab ?? initialTab, caoSeedOverride);
  useEffect(() => place?.keep({ tab: activeTab, dataMode }), [place, activeTab, dataMode]);
  const { version, update, installing, note: updateNote } = updates;

  if (!bridge) {
    if (bootError) {
      return (
        <div className="orvd-boot" data-testid="orvd-boot-error">
          启动失败：{bootError}
          <button type="button" style={{ marginLeft: 12 }} onClick={retry}>
            重试
          </button>
        </div>
      );
    }
    return <div className="orvd-boot">正在启动桌面指挥台…</div>;
  }

  const ctx: TabContext = {
    bridge,
    audit,
    runtime,
    dataMode,
    onDataModeChange: (mode) => {
      setDataMode(mode);
      bridge.app_set_config({ dataMode: mode }).catch(() => undefined);
    },
    tenant,
    onTenantChange: (next) => {
      setTenant(next);
      bridge.app_set_config({ tenantId: next }).catch(() => undefined);
    },
    handoffs,
    navigate,
  };
  const active = TABS.find((t) => t.id === activeTab) ?? TABS[0];

  return (
    <div className={`orvd-app runtime-${runtime}`} data-testid="orvd-app">
      {!returning && <StartupSplash />}
      <header className="orvd-top">
        <h1>orvik 桌面指挥台</h1>
        <nav className="orvd-tabs" role="tablist">
          {TABS.map((tab) => (
            <button
              key={tab.id}
              type="button"
              role="tab"
              aria-selected={tab.id === active.id}
              className={tab.id === active.id ? "orvd-tab on" : "orvd-tab"}
              onClick={() => navigate(tab.id)}
            >
              {tab.label}
            </button>
          ))}
        </nav>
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
          {update && (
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
          )}
        </div>
      </header>
      {updateNote && (
        <div
          className="orvd-update-note"
          role="status"
          data-testid="orvd-update-note"
          style={{
            padding: "4px 16px",
            fontSize: 12,
            color: updateNote.startsWith("✅") ? "var(--orvd-green)" : "var(--orvd-red)",
          }}
        >
          {updateNote}
        </div>
      )}
      {restartNote && (
        <div className="orvd-restart-note" role="status" data-testid="orvd-restart-note">
          {VIEW_RESTARTED_NOTE}
          <button type="button" onClick={() => setRestartNote(false)}>
            知道了
          </button>
        </div>
      )}
      {runtime === "mock" && (
        <div className="orvd-preview-banner" data-testid="orvd-preview-banner">
          当前为浏览器预览（Mock 桥）：数据为演示形态；完整功能请使用安装好的桌面 App。
        </div>
      )}
      <main className="orvd-main" key={active.id}>
        {settled && active.render(ctx)}
      </main>
      <footer className="orvd-foot">
        <span title="命令仅生成 Intent/Plan Preview · 执行/授权/验收由 A 与 C 完成">本应用只帮你规划和预览，未经你确认不会真正执行操作</span>
        <span>数据真实性与验证状态以徽标为准（动画只是演示）</span>
        {version && (
          <span data-testid="orvd-version" title="当前版本号">
            v{version}
          </span>
        )}
        <button type="button" className="orvd-feedback-btn" data-testid="orvd-feedback" title="复制反馈页链接，在浏览器打开即可提交问题" onClick={() => void feedback.copy()}>
          问题反馈
        </button>
        {feedback.note && <span data-testid="orvd-feedback-note">{feedback.note}</span>}
      </footer>
    </div>
  );
}
