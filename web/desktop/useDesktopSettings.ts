// The settings tab's state and steps: the API base with what the trust gate
// makes of it, the cmdcenter device key with its connection test, the
// notification and tray switches (written at once, put back when the write
// fails) and the hide-to-tray command.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { ApiBaseTrust, IdentityStatus } from "../bridge/replies";
import type { RuntimeId } from "../bridge/runtime";
import { refusedBase, SAVED, savedNote, storedNote, type FieldNote } from "./apiBaseNote";
import { PREVIEW, previewOnly, testedFailure, testedReply, withoutSecret, type ConnectionResult, type Where } from "./connectionTest";

export type SwitchKey = "notificationsEnabled" | "minimizeToTray";

const NOT_CONFIGURED: IdentityStatus = { cmdcenter: false, capabilities_read: false };
const ROLLED_BACK = "保存失败：设置未能写入，已恢复原状——请重试";

export function useDesktopSettings(bridge: NativeBridge, runtime: RuntimeId) {
  const [apiBase, setApiBaseText] = useState("");
  // a new note object for every save, so each refusal moves the focus again
  const [apiBaseNote, setApiBaseNote] = useState<FieldNote | null>(null);
  // what the gate makes of the saved base, as last read
  const [baseTrust, setBaseTrust] = useState<ApiBaseTrust | null>(null);
  const [keyText, setKeyText] = useState("");
  const [identity, setIdentity] = useState<IdentityStatus | null>(null);
  const [connection, setConnection] = useState<ConnectionResult | null>(null);
  const [testing, setTesting] = useState(false);
  const [switches, setSwitches] = useState<Record<SwitchKey, boolean>>({ notificationsEnabled: true, minimizeToTray: true });
  const [settingsError, setSettingsError] = useState("");
  const open = useRef(true);
  const testingRef = useRef(false);
  // per switch, what is stored as far as the page knows, and the latest write: only its failure puts the switch back
  const stored = useRef<Record<SwitchKey, boolean>>({ notificationsEnabled: true, minimizeToTray: true });
  const writes = useRef<Record<SwitchKey, number>>({ notificationsEnabled: 0, minimizeToTray: 0 });

  useEffect(() => {
    open.current = true;
    bridge
      .app_get_config()
      .then((config) => {
        if (!open.current) return;
        setApiBaseText(config.apiBaseUrl);
        // a stored base the console will not call says so at once, unless a save spoke first
        bridge
          .api_base_trust()
          .then((trust) => {
            if (!open.current) return;
            setBaseTrust((now) => now ?? trust);
            setApiBaseNote((now) => now ?? storedNote(trust));
          })
          .catch(() => undefined);
        // the switches show what is stored, not an assumed default (unless one was changed meanwhile)
        for (const key of ["notificationsEnabled", "minimizeToTray"] as const) {
          if (typeof config[key] !== "boolean" || writes.current[key] > 0) continue;
          stored.current[key] = config[key];
          setSwitches((now) => ({ ...now, [key]: config[key] }));
        }
      })
      .catch(() => undefined);
    bridge
      .identity_status()
      .then((status) => {
        if (open.current) setIdentity(status);
      })
      .catch(() => {
        if (open.current) setIdentity(NOT_CONFIGURED);
      });
    return () => {
      open.current = false;
    };
  }, [bridge]);

  // editing the text takes back a refusal of the text before it
  const setApiBase = (text: string) => {
    setApiBaseText(text);
    setApiBaseNote((now) => (now?.tone === "error" ? null : now));
  };

  const saveApiBase = async () => {
    const base = apiBase.trim();
    // the console is asked first what it makes of the text: it is not saved when a start would not keep it,
    // nor, over http, where the gate would not call it
    const judged = await bridge.api_base_trust(base).catch(() => null);
    if (!open.current) return;
    const refused = refusedBase(base, judged);
    if (refused !== undefined) {
      setApiBaseNote({ tone: "error", text: refused });
      return;
    }
    try {
      await bridge.app_set_config({ apiBaseUrl: base });
    } catch (err) {
      if (open.current) setApiBaseNote({ tone: "error", text: `保存失败：${errorText(err).slice(0, 80)}` });
      return;
    }
    if (!open.current) return;
    setApiBaseText(base);
    const trust = await bridge.api_base_trust().catch(() => null);
    if (!open.current) return;
    setBaseTrust(trust);
    setApiBaseNote(trust ? savedNote(trust, base) : { tone: "ok", text: SAVED });
  };

  const testConnection = async (): Promise<ConnectionResult> => {
    if (previewOnly(runtime)) return { ok: false, text: PREVIEW };
    const where: Where = baseTrust?.local ? "local" : "cloud";
    try {
      const config = await bridge.app_get_config();
      return testedReply(await bridge.neural_get_snapshot({ baseUrl: config.apiBaseUrl, tenantId: config.tenantId }), where);
    } catch (err) {
      return testedFailure(errorText(err), where);
    }
  };

  const saveKey = async () => {
    const key = keyText.trim();
    if (key === "" || testingRef.current) return;
    testingRef.current = true;
    setTesting(true);
    setConnection(null);
    try {
      let status: IdentityStatus;
      try {
        status = await bridge.identity_set_key("cmdcenter", key);
      } catch (err) {
        if (open.current) setConnection({ ok: false, text: withoutSecret(`保存失败：${errorText(err).slice(0, 100)}`, key) });
        return;
      }
      if (!open.current) return;
      setIdentity(status);
      setKeyText("");
      const result = await testConnection();
      if (open.current) {
        const failure = result.failure === undefined ? {} : { failure: withoutSecret(result.failure, key) };
        setConnection({ ...result, text: withoutSecret(result.text, key), ...failure });
      }
    } finally {
      testingRef.current = false;
      if (open.current) setTesting(false);
    }
  };

  const clearKey = async () => {
    try {
      const status = await bridge.identity_clear_key("cmdcenter");
      if (!open.current) return;
      setIdentity(status);
      setConnection({ ok: true, text: "已清除本机保存的设备 Key（受管环境由启动器注入的身份不受影响）" });
    } catch (err) {
      if (open.current) setConnection({ ok: false, text: `清除失败：${errorText(err).slice(0, 80)}` });
    }
  };

  const applySetting = async (key: SwitchKey, value: boolean) => {
    const write = ++writes.current[key];
    setSwitches((now) => ({ ...now, [key]: value }));
    try {
      await bridge.app_set_config({ [key]: value });
      stored.current[key] = value;
      if (open.current && write === writes.current[key]) setSettingsError("");
    } catch {
      if (!open.current || write !== writes.current[key]) return;
      setSwitches((now) => ({ ...now, [key]: stored.current[key] }));
      setSettingsError(ROLLED_BACK);
    }
  };

  const hideToTray = async () => {
    try {
      await bridge.win_minimize_to_tray();
    } catch (err) {
      if (open.current) setSettingsError(`最小化到托盘失败：${errorText(err).slice(0, 80)}`);
    }
  };

  return {
    apiBase,
    setApiBase,
    apiBaseNote,
    baseTrust,
    saveApiBase,
    keyText,
    setKeyText,
    identity,
    connection,
    testing,
    saveKey,
    clearKey,
    switches,
    applySetting,
    settingsError,
    hideToTray,
  };
}
