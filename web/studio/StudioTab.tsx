// The capability studio tab: the demo catalog and the rule planner in the
// demo data modes; in the real modes the server's catalog and planner, never
// a demo stand-in, and the blueprint chain under the studio.
import "./studio.css";
import { useCallback } from "react";
import type { AuditStore } from "../audit/auditStore";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { RuntimeId } from "../bridge/runtime";
import { FailureExplained } from "../lib/failure/FailureExplained";
import { BlueprintChainPanel } from "./blueprint/BlueprintChainPanel";
import { CapabilityStudio } from "./CapabilityStudio";
import { readPlanReply, type ShownPlan } from "./planReply";
import { UNRECOGNISED, useStudioCatalog, type StudioLog } from "./useStudioCatalog";

export interface StudioTabProps {
  bridge: NativeBridge;
  audit: AuditStore;
  dataMode: string;
  runtime: RuntimeId;
}

const isRealMode = (mode: string) => mode === "controlled" || mode === "live";

/** The server's planner, over the catalog revision the studio shows when it named one. */
const serverPlanner =
  (bridge: NativeBridge, watermark: string) =>
  async (goalText: string): Promise<ShownPlan> => {
    const config = await bridge.app_get_config();
    const reply = await bridge.capability_plan_preview({
      baseUrl: config.apiBaseUrl,
      goalText,
      ...(watermark ? { catalogWatermark: watermark } : {}),
    });
    const plan = readPlanReply(reply, goalText);
    if (!plan) throw new Error("方案响应结构未识别（拒猜）");
    return plan;
  };

function CatalogError({ error, runtime }: { error: string; runtime: RuntimeId }) {
  return (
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
  );
}

export function StudioTab({ bridge, audit, dataMode, runtime }: StudioTabProps) {
  const real = isRealMode(dataMode);
  const log = useCallback<StudioLog>((kind, summary, meta) => audit.append({ at: new Date().toISOString(), kind, summary, ...(meta ? { meta } : {}) }), [audit]);
  const { catalog, error, watermark } = useStudioCatalog(bridge, real, dataMode, log);

  const onPlanIntent = (goal: string) => log("intent", `编排预览生成（${real ? "真实规划" : "本地演示规划"}·仅 Intent）: ${goal.slice(0, 60)}`, { goalLen: goal.length, real });

  return (
    <div className={real ? "orvd-tab orvd-studio orvd-studio-real" : "orvd-tab orvd-studio"} data-testid="orvd-page-studio">
      {error ? (
        <CatalogError error={error} runtime={runtime} />
      ) : catalog ? (
        <>
          <CapabilityStudio catalog={catalog} onPlanIntent={onPlanIntent} planFetcher={real ? serverPlanner(bridge, watermark) : undefined} />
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
