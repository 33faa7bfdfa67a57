// The window and notification settings: the notification and tray switches,
// each written at once and put back to what is stored when its write fails,
// and the hide-to-tray command.
import { useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { AppConfig } from "../bridge/replies";
import { useStillMounted } from "../lib/mounted/useStillMounted";

export type SwitchKey = "notificationsEnabled" | "minimizeToTray";

const SWITCH_KEYS: readonly SwitchKey[] = ["notificationsEnabled", "minimizeToTray"];
const ROLLED_BACK = "保存失败：设置未能写入，已恢复原状——请重试";

export interface WindowSettings {
  switches: Record<SwitchKey, boolean>;
  apply(key: SwitchKey, value: boolean): Promise<void>;
  hideToTray(): Promise<void>;
  /** why the last write or the hide failed; empty when it did not */
  error: string;
  /** the settings as the tab opens */
  stored(config: AppConfig): void;
}

export function useWindowSettings(bridge: NativeBridge): WindowSettings {
  const [switches, setSwitches] = useState<Record<SwitchKey, boolean>>({ notificationsEnabled: true, minimizeToTray: true });
  const [error, setError] = useState("");
  const open = useStillMounted();
  // per switch, what is stored as far as the page knows, and the latest write: only its failure puts the switch back
  const saved = useRef<Record<SwitchKey, boolean>>({ notificationsEnabled: true, minimizeToTray: true });
  const writes = useRef<Record<SwitchKey, number>>({ notificationsEnabled: 0, minimizeToTray: 0 });

  // the switches show what is stored, not an assumed default (unless one was changed meanwhile)
  const stored = (config: AppConfig) => {
    for (const key of SWITCH_KEYS) {
      if (typeof config[key] !== "boolean" || writes.current[key] > 0) continue;
      saved.current[key] = config[key];
      setSwitches((now) => ({ ...now, [key]: config[key] }));
    }
  };

  const apply = async (key: SwitchKey, value: boolean) => {
    const write = ++writes.current[key];
    setSwitches((now) => ({ ...now, [key]: value }));
    try {
      await bridge.app_set_config({ [key]: value });
      saved.current[key] = value;
      if (open.current && write === writes.current[key]) setError("");
    } catch {
      if (!open.current || write !== writes.current[key]) return;
      setSwitches((now) => ({ ...now, [key]: saved.current[key] }));
      setError(ROLLED_BACK);
    }
  };

  const hideToTray = async () => {
    try {
      await bridge.win_minimize_to_tray();
    } catch (err) {
      if (open.current) setError(`最小化到托盘失败：${errorText(err).slice(0, 80)}`);
    }
  };

  return { switches, apply, hideToTray, error, stored };
}
