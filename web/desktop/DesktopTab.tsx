// The desktop settings tab: the service's API base, the cmdcenter device key
// with a connection test, the window and notification switches, the desktop
// event views and the page's audit timeline.
import "./desktop.css";
import { useEffect, useRef } from "react";
import type { AuditStore } from "../audit/auditStore";
import { CLOUD_API_BASE } from "../bridge/cloudPreview";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { RuntimeId } from "../bridge/runtime";
import type { IdentityStatus } from "../bridge/replies";
import { useDesktopEvents } from "../lib/desktop-events/useDesktopEvents";
import { FailureExplained } from "../lib/failure/FailureExplained";
import { baseKind, type FieldNote } from "./apiBaseNote";
import { AuditTimeline } from "./AuditTimeline";
import { DesktopEventViews } from "./DesktopEventViews";
import { useDesktopSettings, type SwitchKey } from "./useDesktopSettings";

export interface DesktopTabProps {
  bridge: NativeBridge;
  audit: AuditStore;
  /** In the browser preview the connection test says it tested nothing. */
  runtime: RuntimeId;
}

const SWITCHES: readonly { key: SwitchKey; testId: string; label: string }[] = [
  { key: "notificationsEnabled", testId: "orvd-notify-switch", label: "通知开关" },
  { key: "minimizeToTray", testId: "orvd-tray-switch", label: "最小化到托盘" },
];

function identityText(status: IdentityStatus | null): string {
  if (status === null) return "身份状态读取中…";
  return status.cmdcenter ? "✅ 已配置设备身份" : "未配置设备身份（神经图/命令审批等受控功能需要）";
}

// The device key above is the cmdcenter one; the studio's catalog reads with a key of its own.
function readIdentityText(status: IdentityStatus): string {
  return status.capabilities_read
    ? "能力目录身份（capabilities_read）：✅ 已配置"
    : "能力目录身份（capabilities_read）：未配置——「能力编排」的目录与计划预览要用它；它不是上面的设备 Key，由企业启动器注入或放进本机设置目录的 capabilities_read.key";
}

const NOTE_TONES: Readonly<Record<FieldNote["tone"], string>> = { ok: "orvd-tone-green", warn: "orvd-tone-orange", error: "orvd-tone-red" };

export function DesktopTab({ bridge, audit, runtime }: DesktopTabProps) {
  const s = useDesktopSettings(bridge, runtime);
  const feed = useDesktopEvents(bridge);
  const apiBaseField = useRef<HTMLInputElement>(null);
  const refused = s.apiBaseNote?.tone === "error";
  // a refused text keeps the person at the field it is about
  useEffect(() => {
    if (s.apiBaseNote?.tone === "error") apiBaseField.current?.focus();
  }, [s.apiBaseNote]);
  return (
    <div className="orvd-tab orvd-desktop" data-testid="orvd-page-desktop">
      <section className="orvd-panel orvd-conn">
        <h3>服务连接</h3>
        <div className="orvd-conn-row">
          <label className="orvd-label" htmlFor="orvd-api-base">
            服务地址{" "}
          </label>
          <input
            id="orvd-api-base"
            ref={apiBaseField}
            className="orvd-field"
            data-testid="orvd-api-base"
            aria-invalid={refused}
            aria-describedby={s.apiBaseNote ? "orvd-api-base-note" : undefined}
            size={38}
            placeholder={CLOUD_API_BASE}
            value={s.apiBase}
            onChange={(e) => s.setApiBase(e.target.value)}
          />
          <button type="button" className="orvd-btn" data-testid="orvd-api-base-save" onClick={() => void s.saveApiBase()}>
            保存地址
          </button>
        </div>
        {s.apiBaseNote && (
          <div
            id="orvd-api-base-note"
            className={`orvd-field-note ${NOTE_TONES[s.apiBaseNote.tone]}`}
            role={s.apiBaseNote.tone === "ok" ? "status" : "alert"}
            data-testid="orvd-api-base-note"
          >
            {s.apiBaseNote.text}
          </div>
        )}
        {s.baseTrust && baseKind(s.baseTrust) && (
          <div className="orvd-note" data-testid="orvd-api-base-kind">
            {baseKind(s.baseTrust)}
          </div>
        )}
        <div className="orvd-conn-row">
          <label className="orvd-label" htmlFor="orvd-identity-key">
            设备 Key{" "}
          </label>
          <input
            id="orvd-identity-key"
            className="orvd-field"
            data-testid="orvd-identity-key"
            type="password"
            autoComplete="off"
            spellCheck={false}
            size={38}
            placeholder="粘贴管理台签发的设备 Key（选填）"
            value={s.keyText}
            onChange={(e) => s.setKeyText(e.target.value)}
          />
          <button
            type="button"
            className="orvd-btn orvd-btn-primary"
            data-testid="orvd-identity-save"
            disabled={s.keyText.trim() === "" || s.testing}
            onClick={() => void s.saveKey()}
          >
            {s.testing ? "正在连接测试…" : "保存并测试"}
          </button>
          {s.identity?.cmdcenter && (
            <button type="button" className="orvd-btn orvd-btn-danger" data-testid="orvd-identity-clear" onClick={() => void s.clearKey()}>
              清除本机 Key
            </button>
          )}
          <span className="orvd-identity-state" data-testid="orvd-identity-state">
            {identityText(s.identity)}
          </span>
        </div>
        {s.connection && (
          <div className={`orvd-field-note orvd-conn-note ${s.connection.ok ? "orvd-tone-green" : "orvd-tone-red"}`} role="alert" data-testid="orvd-conn-note">
            {s.connection.failure ? (
              <FailureExplained text={s.connection.failure} context={{ asked: "神经星环快照", identity: "cmdcenter", runtime }}>
                {s.connection.text}
              </FailureExplained>
            ) : (
              s.connection.text
            )}
          </div>
        )}
        {s.identity && (
          <div className="orvd-note" data-testid="orvd-identity-read-state">
            {readIdentityText(s.identity)}
          </div>
        )}
        <p className="orvd-note">企业受管环境由启动器注入身份，无需手工配置；本机保存的 Key 只存本机（0600），上传的只有请求本身。</p>
      </section>
      <section className="orvd-panel">
        <h3>窗口与通知设置</h3>
        <div className="orvd-switches">
          {SWITCHES.map(({ key, testId, label }) => (
            <label key={key}>
              <input type="checkbox" data-testid={testId} checked={s.switches[key]} onChange={(e) => void s.applySetting(key, e.target.checked)} /> {label}
            </label>
          ))}
          <button type="button" className="orvd-btn" data-testid="orvd-hide-now" title="马上收进系统托盘（设置项在左侧勾选）" onClick={() => void s.hideToTray()}>
            立即最小化到托盘
          </button>
        </div>
        <p className="orvd-note">窗口布局随配置保存</p>
        {s.settingsError && (
          <div className="orvd-alert" role="alert" data-testid="orvd-settings-error">
            {s.settingsError}
          </div>
        )}
      </section>
      <div className="orvd-desktop-row">
        <DesktopEventViews feed={feed} />
      </div>
      <AuditTimeline audit={audit} />
    </div>
  );
}
