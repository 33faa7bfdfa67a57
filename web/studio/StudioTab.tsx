// The capability studio tab: the demo catalog and the rule planner in the
// demo data modes; in the real modes the server's catalog and planner, never
// a demo stand-in, and the blueprint chain under the studio.
import "./studio.css";
import { useCallback, useEffect, useState } from "react";
import type { AuditStore, PageAuditEntry } from "../audit/auditStore";
import { errorText } from "../bridge/errors";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { RuntimeId } from "../bridge/runtime";
import { buildFixtureCatalog } from "../lib/capabilities/capabilityFixture";
import type { CapabilityCatalog } from "../lib/capabilities/capabilityTypes";
import { FailureExplained } from "../lib/failure/FailureExplained";
import { BlueprintChainPanel } from "./blueprint/BlueprintChainPanel";
import { readCatalogReply } from "./catalogReply";
import { CapabilityStudio } from "./CapabilityStudio";
import { readPlanReply, type ShownPlan } from "./planReply";

export interface StudioTabProps {
  bridge: NativeBridge;
  audit: AuditStore;
  dataMode: string;
  runtime: RuntimeId;
}

const isRealMode = (mode: string) => mode === "controlled" || mode === "live";
const UNRECOGNISED = "目录响应结构未识别（拒猜）";

export function StudioTab({ bridge, audit, dataMode, runtime }: StudioTabProps) {
  const real = isRealMode(dataMode);
  const [catalog, setCatalog] = useState<CapabilityCatalog | null>(() => (real ? null : buildFixtureCatalog()));
  const [error, setError] = useState("");
  const [watermark, setWatermark] = useState("");

  const log = useCallback(
    (kind: PageAuditEntry["kind"], summary: string, meta?: Record<string, unknown>) => audit.append({ at: new Date().toISOString(), kind, summary, ...(meta ? { meta } : {}) }),
    [audit],
  );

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

  const onPlanIntent = (goal: string) => log("intent", `编排预览生成（${real ? "真实规划" : "本地演示规划"}·仅 Intent）: ${goal.slice(0, 60)}`, { goalLen: goal.length, real });

  const planFetcher = real
    ? async (goalText: string): Promise<ShownPlan> => {
        const config = await bridge.app_get_config();
        const reply = await bridge.capability_plan_preview({
          baseUrl: config.apiBaseUrl,
          goalText,
          ...(watermark ? { catalogWatermark: watermark } : {}),
        });
        const plan = readPlanReply(reply, goalText);
        if (!plan) throw new Error("方案响应结构未识别（拒猜）");
        return plan;
      }
    : undefined;

  return (
    <div className={real ? "orvd-tab orvd-studio orvd-studio-real" : "orvd-tab orvd-studio"} data-testid="orvd-page-studio">
      {error ? (
        <div className="orvd-studio-empty" role="alert" data-testid="studio-error">
          {error === UNRECOGNISED ? (
            <p>真实能力目录不可用（不回退演示数据）：{error}</p>
          ) : (
            <p>
              <FailureExplained text={error} context={{ asked: "能力目录", identity: "capabilities_read", runtime }}>
                真实能力目录不可用（不回退演示数据）：{error.slice(0, 200)}
              </FailureExplained>
            </p>
          )}
          <p className="orvd-studio-note">联调身份需 scope=capabilities:read；服务未起或权限缺失时如实显示本空态。</p>
        </div>
      ) : catalog ? (
        <>
          <CapabilityStudio catalog={catalog} onPlanIntent={onPlanIntent} planFetcher={planFetcher} />
          {real && <BlueprintChainPanel bridge={bridge} audit={audit} />}
        </>
      ) : (
        <div className="orvd-studio-loading" data-testid="studio-loading">
          正在加载{real ? "真实" : ""}能力目录…
        </div>
      )}
    </div>
  );
}
