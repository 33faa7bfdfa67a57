// The shell's start: the runtime chosen (the desktop host, else the
// browser-preview mock with its demo data), then the settings read. The frame
// runs on the bridge at once; the settings fill in when they arrive. The tabs'
// pages wait for them (or a moment, if they never come): a page up before
// them would run a while in the default data mode and ask its backend. A
// retry supersedes an earlier boot still waiting on its answers.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "../bridge/errors";
import { chooseRuntime, type RuntimeChoice, type RuntimeId } from "../bridge/runtime";
import { readBootSettings, type BootSettings } from "./boot";

export type Bridge = RuntimeChoice["bridge"];

/** How long the pages wait for a settings read that does not answer. */
const SETTINGS_WAIT_MS = 1500;

/** The mock's demo data, fetched only when the mock is. */
const loadPreviewDemo = () => import("./previewDemo").then((m) => m.PREVIEW_DEMO);

export interface Boot {
  bridge: Bridge | undefined;
  runtime: RuntimeId;
  /** why the runtime could not be chosen, empty while it boots or once it runs */
  error: string;
  /** the settings are read, or no longer waited for */
  settled: boolean;
  retry(): void;
}

/** Boots once per mount, unless `bridgeOverride` is the bridge; `onSettings` gets what the settings say. */
export function useBoot(bridgeOverride: Bridge | undefined, onSettings: (settings: BootSettings) => void): Boot {
  const [bridge, setBridge] = useState<Bridge | undefined>(bridgeOverride);
  const [runtime, setRuntime] = useState<RuntimeId>("mock");
  const [error, setError] = useState("");
  const [settled, setSettled] = useState(bridgeOverride !== undefined);
  const run = useRef(0);
  const settingsTo = useRef(onSettings);
  settingsTo.current = onSettings;

  const boot = useCallback(async () => {
    if (bridgeOverride) return;
    const mine = ++run.current;
    setError("");
    setSettled(false);
    let choice: RuntimeChoice;
    try {
      choice = await chooseRuntime(loadPreviewDemo);
    } catch (err) {
      if (mine !== run.current) return;
      setBridge(undefined);
      setError(errorText(err));
      return;
    }
    if (mine !== run.current) return;
    setBridge(choice.bridge);
    setRuntime(choice.runtime);
    const giveUp = setTimeout(() => mine === run.current && setSettled(true), SETTINGS_WAIT_MS);
    const settings = await readBootSettings(choice.bridge);
    clearTimeout(giveUp);
    if (mine !== run.current) return;
    settingsTo.current(settings);
    setSettled(true);
  }, [bridgeOverride]);

  useEffect(() => {
    void boot();
  }, [boot]);

  return { bridge, runtime, error, settled, retry: () => void boot() };
}
