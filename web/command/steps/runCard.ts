// What the run card asks of its run: a cancel at the latest snapshot version,
// and a recall (refresh) of the card's run or of one named by its key.
import { errorText } from "../../bridge/errors";
import { filled } from "../../bridge/values";
import { cancelStatus, cancelWithSnapshotVersion, detailStatus } from "../../lib/runs/runReads";
import { checkRunKey } from "../runs";
import { read, readRun, type StepContext } from "./context";

const RECALL_NEEDS_CONTEXT = "找回 run 需先在当前租户生成一次预览（建立上下文）";

export async function cancelRun({ bridge, get, dispatch, note }: StepContext) {
  const { road, submitBusy } = get();
  const card = road.card;
  if (!card || submitBusy) return;
  dispatch({ type: "runStepAsked" });
  try {
    const reply = await cancelWithSnapshotVersion(bridge, card);
    dispatch({ type: "cancelled", runKey: card.runKey, status: cancelStatus(reply) });
    note("intent", `任务取消请求 ${card.runKey} → ${filled(reply?.status) ? reply.status : "?"}（在途副作用如实保留）`);
  } catch (err) {
    dispatch({ type: "runStepFailed", error: errorText(err) });
  } finally {
    dispatch({ type: "runStepDone" });
  }
}

export async function recallRun({ bridge, get, dispatch }: StepContext, typed = "") {
  const given = typed.trim();
  const { road, submitBusy } = get();
  const { card, frozen } = road;
  const runKey = given || card?.runKey || "";
  if (!runKey || submitBusy) return;
  const refused = given ? checkRunKey(given) : undefined;
  if (refused) return void dispatch({ type: "runStepFailed", error: refused });
  if (!card && !frozen) return void dispatch({ type: "runStepFailed", error: RECALL_NEEDS_CONTEXT });
  const origin = card?.origin ?? frozen?.origin;
  const runTenant = card?.tenant ?? frozen?.tenant;
  if (!origin || !runTenant) return void dispatch({ type: "runStepFailed", error: "缺少任务上下文" });
  dispatch({ type: "recallAsked", runKey });
  const lookup = get().lookup;
  try {
    const { detail, list } = await readRun(bridge, runKey, origin, runTenant);
    dispatch({ type: "recalled", lookup, runKey, origin, tenant: runTenant, at: new Date().toISOString(), detail: read(detail, detailStatus), list });
  } finally {
    dispatch({ type: "runStepDone" });
  }
}
