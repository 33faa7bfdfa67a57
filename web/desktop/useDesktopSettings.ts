// The settings tab's state: the API base, the device key and the window
// settings, the first and the last filled from one read of the stored
// settings as the tab opens.
import { useEffect, useRef } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { AppConfig } from "../bridge/replies";
import type { RuntimeId } from "../bridge/runtime";
import { useApiBase } from "./useApiBase";
import { useDeviceKey } from "./useDeviceKey";
import { useStillMounted } from "../lib/mounted/useStillMounted";
import { useWindowSettings } from "./useWindowSettings";

/** Reads the stored settings once per bridge and hands them to `onRead`; a failed read leaves what is shown. */
function useStoredSettings(bridge: NativeBridge, onRead: (config: AppConfig) => void) {
  const open = useStillMounted();
  const readTo = useRef(onRead);
  readTo.current = onRead;
  useEffect(() => {
    bridge
      .app_get_config()
      .then((config) => {
        if (open.current) readTo.current(config);
      })
      .catch(() => undefined);
  }, [bridge, open]);
}

export function useDesktopSettings(bridge: NativeBridge, runtime: RuntimeId) {
  const apiBase = useApiBase(bridge);
  const windowSettings = useWindowSettings(bridge);
  useStoredSettings(bridge, (config) => {
    apiBase.stored(config.apiBaseUrl);
    windowSettings.stored(config);
  });
  // its identity read goes after the settings read
  const deviceKey = useDeviceKey(bridge, runtime, apiBase.trust);
  return { apiBase, deviceKey, windowSettings };
}
