// The demo stream the war room plays for a data mode: the recording in
// "replay", the mock stream in every other (the war room never shows the
// backend's data). In the real data modes its note says so.
import { useEffect, useRef, useState, type RefObject } from "react";
import { createNeuralSource } from "../lib/neural-graph/sources";
import type { WarSnapshot } from "./modes";

export const DEMO_STREAM_NOTE = "远程生产数据源接入中（当前展示 Mock 演示流）";

export type SourceStatus = "loading" | "ok" | "error";

export interface WarSource {
  snapshot: WarSnapshot | undefined;
  /** the same snapshot for the drawing loops, read between renders */
  latest: RefObject<WarSnapshot | undefined>;
  status: SourceStatus;
  /** the demo stream's note, or the failure's text */
  note: string;
}

/** The demo source that plays for a data mode: the recording in "replay", the mock stream in every other. */
export const shownModeOf = (dataMode: string) => (dataMode === "replay" ? "replay" : "mock");

const messageOf = (err: unknown) => (err instanceof Error ? err.message : String(err));

export function useWarSource(dataMode: string): WarSource {
  const [snapshot, setSnapshot] = useState<WarSnapshot | undefined>(undefined);
  const [status, setStatus] = useState<SourceStatus>("loading");
  const [note, setNote] = useState("");
  const latest = useRef<WarSnapshot | undefined>(undefined);

  useEffect(() => {
    setNote(dataMode === "controlled" || dataMode === "live" ? DEMO_STREAM_NOTE : "");
    let source;
    try {
      source = createNeuralSource(shownModeOf(dataMode));
    } catch (err) {
      setStatus("error");
      setNote(messageOf(err));
      return;
    }
    let mounted = true;
    source.start({
      onSnapshot(view) {
        if (!mounted) return;
        latest.current = view;
        setSnapshot(view);
        setStatus("ok");
      },
      onError(err) {
        if (!mounted) return;
        setStatus("error");
        setNote(messageOf(err));
      },
    });
    return () => {
      mounted = false;
      source.stop();
    };
  }, [dataMode]);

  return { snapshot, latest, status, note };
}
