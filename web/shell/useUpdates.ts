// The running version, and in the desktop a newer release found by the update
// watch, installed on the user's click (the console then restarts into it).
import { useEffect, useState } from "react";
import { errorText } from "../bridge/errors";
import type { RuntimeId } from "../bridge/runtime";
import { startUpdateWatch, type AvailableUpdate } from "./updateWatch";
import type { Bridge } from "./useBoot";

const INSTALL_STARTED = "✅ 下载安装已启动——应用将自动重启到新版本";

export interface Updates {
  version: string;
  update: AvailableUpdate | undefined;
  installing: boolean;
  /** what the last install said: started, or why it failed */
  note: string;
  install(): Promise<void>;
}

export function useUpdates(runtime: RuntimeId, bridge: Bridge | undefined): Updates {
  const [version, setVersion] = useState("");
  const [update, setUpdate] = useState<AvailableUpdate | undefined>(undefined);
  const [installing, setInstalling] = useState(false);
  const [note, setNote] = useState("");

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

  const install = async () => {
    if (installing || !bridge) return;
    setInstalling(true);
    setNote("");
    try {
      await bridge.update_install();
      setNote(INSTALL_STARTED);
    } catch (err) {
      setInstalling(false);
      setNote(`更新失败：${errorText(err).slice(0, 100)}——可稍后重试`);
    }
  };

  return { version, update, installing, note, install };
}
