import { useCallback, useEffect, useRef, useState } from "react";
import { AuditStore } from "../audit/auditStore";
import { errorText } from "../bridge/errors";
import { chooseRuntime, type RuntimeChoice, type RuntimeId } from "../bridge/runtime";
import { DEFAULT_FEEDBACK_URL, readBootSettings } from "./boot";
import { copyText } from "./clipboard";
import { StartupSplash } from "./StartupSplash";
import type { EvidenceSeed } from "../command/CommandTab";
import { DATA_MODE_LABELS, TABS, type TabContext, type TabId } from "./tabs";
import { startUpdateWatch, type AvailableUpdate } from "./updateWatch";
import { VIEW_RESTARTED_NOTE } from "./viewRestart";

export interface AppShellProps {
  bridgeOverride?: RuntimeChoice["bridge"];
  initialTab?: TabId;
  caoSeedOverride?: string;
  /** This load follows a restart of the desktop shell's web view. */
  viewRestarted?: boolean;
}

type Bridge = RuntimeChoice["bridge"];

/** The mock's demo data, fetched only when the mock is. */
const loadPreviewDemo = () => import("./previewDemo").then((m) => m.PREVIEW_DEMO);

const FEEDBACK_COPIED = "已复制反馈页链接，请在浏览器打开提交";
const INSTALL_STARTED = "✅ 下载安装已启动——应用将自动重启到新版本";

export function AppShell({ bridgeOverride, initialTab, caoSeedOverride, viewRestarted = false }: AppShellProps) {
  const [bridge, setBridge] = useState<Bridge | undefined>(bridgeOverride);
  const [runtime, setRuntime] = useState<RuntimeId>("mock");
  const [activeTab, setActiveTab] = useState<TabId>(initialTab ?? "neural");
  const [dataMode, setDataMode] = useState("controlled");
  const [tenant, setTenant] = useState("default");
  const [goalSeed, setGoalSeed] = useState("");
  const [evidenceSeed, setEvidenceSeed] = useState<EvidenceSeed | null>(null);
  const [localAgentSeed, setLocalAgentSeed] = useState("");
  const [caoFocus, setCaoFocus] = useState("");
  const [bootError, setBootError] = useState("");
  const [version, setVersion] = useState("");
  const [feedbackUrl, setFeedbackUrl] = useState(DEFAULT_FEEDBACK_URL);
  const [feedbackNote, setFeedbackNote] = useState("");
  const [update, setUpdate] = useState<AvailableUpdate | undefined>(undefined);
  const [installing, setInstalling] = useState(false);
  const [updateNote, setUpdateNote] = useState("");
  const [restartNote, setRestartNote] = useState(viewRestarted);
  const [audit] = useState(() => new AuditStore());
  const bootRun = useRef(0);
  const feedbackTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const boot = useCallback(async () => {
    if (bridgeOverride) return;
    const run = ++bootRun.current;
    setBootError("");
    let choice: RuntimeChoice;
    try {
      choice = await chooseRuntime(loadPreviewDemo);
    } catch (err) {
      if (run !== bootRun.current) return;
      setBridge(undefined);
      setBootError(errorText(err));
      return;
    }
    // a retry supersedes an earlier boot still waiting on its answers
    if (run !== bootRun.current) return;
    // the frame runs on the bridge at once; the settings fill in when they arrive
    setBridge(choice.bridge);
    setRuntime(choice.runtime);
    const { dataMode: mode, tenantId, feedbackUrl: url } = await readBootSettings(choice.bridge);
    if (run !== bootRun.current) return;
    if (mode !== undefined) setDataMode(mode);
    if (tenantId !== undefined) setTenant(tenantId);
    if (url !== undefined) setFeedbackUrl(url);
  }, [bridgeOverride]);

  useEffect(() => {
    void boot();
  }, [boot]);

  useEffect(() => {
    let live = true;
    import("./app")
      .then((m) => m.appVersion())
      .then((v) => {
        if (live && typeof v === "string") setVersion(v);
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (runtime !== "deskhost" || !bridge) return undefined;
    return startUpdateWatch(() => bridge.update_check(), setUpdate);
  }, [runtime, bridge]);

  useEffect(() => () => clearTimeout(feedbackTimer.current), []);

  const install = async () => {
    if (installing || !bridge) return;
    setInstalling(true);
    setUpdateNote("");
    try {
      await bridge.update_install();
      setUpdateNote(INSTALL_STARTED);
    } catch (err) {
      setInstalling(false);
      setUpdateNote(`更新失败：${errorText(err).slice(0, 100)}——可稍后重试`);
    }
  };

  const copyFeedback = async () => {
    clearTimeout(feedbackTimer.current);
    if (await copyText(feedbackUrl)) {
      setFeedbackNote(FEEDBACK_COPIED);
      feedbackTimer.current = setTimeout(() => setFeedbackNote(""), 3000);
    } else {
      setFeedbackNote(`请手动打开：${feedbackUrl}`);
    }
  };

  if (!bridge) {
    if (bootError) {
      return (
        <div className="orvd-boot" data-testid="orvd-boot-error">
          启动失败：{bootError}
          <button type="button" style={{ marginLeft: 12 }} onClick={() => void boot()}>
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
    goalSeed,
    evidenceSeed,
    localAgentSeed,
    caoFocus: caoSeedOverride || caoFocus,
    openCommand: (goal, evidence) => {
      setActiveTab("command");
      if (goal) setGoalSeed(goal);
      setEvidenceSeed(evidence ?? null);
    },
    openLocalAgent: (goal) => {
      setActiveTab("localorvik");
      if (goal) setLocalAgentSeed(goal);
    },
    openCaoBoard: (projectId) => {
      setActiveTab("cao");
      if (projectId) setCaoFocus(projectId);
    },
  };
  const active = TABS.find((t) => t.id === activeTab) ?? TABS[0];

  return (
    <div className={`orvd-app runtime-${runtime}`} data-testid="orvd-app">
      <StartupSplash />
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
              onClick={() => setActiveTab(tab.id)}
            >
              {tab.label}
            </button>
          ))}
        </nav>
        <div className="orvd-status">
          <span className={`orvd-badge orvd-mode-${dataMode}`} data-testid="data-mode-badge">
            {DATA_MODE_LABELS[dataMode] ?? dataMode}
          </span>
          <span className={`orvd-badge orvd-runtime-${runtime}`}>
            {runtime === "deskhost" ? "桌面运行时" : "浏览器预览（Mock 桥）"}
          </span>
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
              onClick={() => void install()}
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
        {active.render(ctx)}
      </main>
      <footer className="orvd-foot">
        <span title="命令仅生成 Intent/Plan Preview · 执行/授权/验收由 A 与 C 完成">
          本应用只帮你规划和预览，未经你确认不会真正执行操作
        </span>
        <span>数据真实性与验证状态以徽标为准（动画只是演示）</span>
        {version && (
          <span data-testid="orvd-version" title="当前版本号">
            v{version}
          </span>
        )}
        <button
          type="button"
          className="orvd-feedback-btn"
          data-testid="orvd-feedback"
          title="复制反馈页链接，在浏览器打开即可提交问题"
          onClick={() => void copyFeedback()}
        >
          问题反馈
        </button>
        {feedbackNote && <span data-testid="orvd-feedback-note">{feedbackNote}</span>}
      </footer>
    </div>
  );
}
