// The catalog the studio shows: the demo catalog in the demo data modes; in
// the real ones the server's, asked for again on every change of mode, with
// its watermark for the planner, or why it could not be read.
import { useEffect, useState } from "react";
import type { PageAuditEntry } from "../audit/auditStore";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import { buildFixtureCatalog } from "../lib/capabilities/capabilityFixture";
import type { CapabilityCatalog } from "../lib/capabilities/capabilityTypes";
import { readCatalogReply } from "./catalogReply";

export const UNRECOGNISED = "目录响应结构未识别（拒猜）";

export type StudioLog = (kind: PageAuditEntry["kind"], summary: string, meta?: Record<string, unknown>) => void;

export function useStudioCatalog(bridge: NativeBridge, real: boolean, dataMode: string, log: StudioLog) {
  const [catalog, setCatalog] = useState<CapabilityCatalog | null>(() => (real ? null : buildFixtureCatalog()));
  const [error, setError] = useState("");
  const [watermark, setWatermark] = useState("");

  useEffect(() => {
    setWatermark("");
    setError("");
    if (!real) {
      setCatalog(buildFixtureCatalog());
      return undefined;
    }
    setCatalog(null);
    let live = true;
    void (async () => {
      try {
        const config = await bridge.app_get_config();
        const reply = await bridge.capability_catalog({ baseUrl: config.apiBaseUrl });
        if (!live) return;
        const read = readCatalogReply(reply);
        if (!read) {
          setError(UNRECOGNISED);
          log("error", "capability_catalog 响应结构未识别");
          return;
        }
        const mark = read.watermark ?? "";
        setCatalog(read);
        setWatermark(mark);
        log("api_summary", `capability_catalog 成功（bricks ${read.bricks.length}，sourceMode ${read.sourceMode}${mark ? `，watermark ${mark}` : ""}）`);
      } catch (err) {
        if (!live) return;
        const text = errorText(err);
        setError(text);
        log("error", `capability_catalog 失败: ${text.slice(0, 120)}`);
      }
    })();
    return () => {
      live = false;
    };
  }, [real, dataMode, bridge, log]);

  return { catalog, error, watermark };
}
