// The run an evidence reference from the neural tab points at, found and
// shown on the card with its artifacts.
import { errorText } from "../../bridge/errors";
import { detailStatus } from "../../lib/runs/runReads";
import { referenceText, type EvidenceSeed } from "../evidence";
import { readRun, type StepContext } from "./context";

/** Finds the run an evidence reference names and shows it; `cancelled` says when the reference was replaced. */
export async function locateEvidence({ bridge, dispatch }: StepContext, seed: EvidenceSeed, tenant: string, cancelled: () => boolean) {
  const ref = referenceText(seed);
  const runKey = seed.runKey;
  if (!runKey) {
    dispatch({ type: "evidenceLocating", text: `证据定位：${ref || `证据 ID ${seed.evidenceId || "未知"}`}（无关联 run——请经任务详情按证据 ID 查询）` });
    return;
  }
  const shortKey = runKey.slice(0, 44);
  dispatch({ type: "evidenceLocating", text: `证据定位：${ref || "按 run"} → 正在找回 run ${shortKey}…` });
  const failed = (err: unknown) => dispatch({ type: "evidenceLocating", text: `证据定位失败：run ${shortKey} ${errorText(err).slice(0, 90)}（可能已撤权/跨租户/不存在）` });
  try {
    const config = await bridge.app_get_config();
    const runTenant = config.tenantId || tenant;
    const { detail, list } = await readRun(bridge, runKey, config.apiBaseUrl, runTenant);
    if (cancelled()) return;
    if (detail.status === "rejected") return void failed(detail.reason);
    const card = {
      runKey,
      status: detailStatus(detail.value),
      goal: runKey,
      at: new Date().toISOString(),
      tenant: runTenant,
      origin: config.apiBaseUrl,
      generation: -1,
      idemKey: "(证据定位)",
    };
    dispatch({ type: "evidenceFound", card, list, text: `已定位 run ${shortKey}（${ref || "详情与产物见下"}）` });
  } catch (err) {
    if (!cancelled()) failed(err);
  }
}
