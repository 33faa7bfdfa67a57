// The trusted preparation: the server freezes the chosen capability and its
// acceptance for the current revision, checked here before it is shown.
import { errorText } from "../../bridge/errors";
import { checkPreparation, preparationAudit } from "../preparation";
import { isStale } from "../revision";
import type { StepContext } from "./context";

export async function prepareTask({ bridge, get, dispatch, note }: StepContext) {
  const { road, prepareBusy } = get();
  const frozen = road.frozen;
  // a stale revision's content is no longer what the user sees: it is not prepared
  if (!frozen?.capability || prepareBusy || isStale(road)) return;
  const generation = road.generation;
  dispatch({ type: "prepareAsked" });
  try {
    let inputs: Record<string, unknown>;
    try {
      inputs = frozen.inputs ? JSON.parse(frozen.inputs) : {};
    } catch {
      dispatch({ type: "prepareFailed", generation, error: "输入 JSON 解析失败" });
      return;
    }
    const reply = await bridge.task_prepare({ baseUrl: frozen.origin, tenantId: frozen.tenant, capability: frozen.capability, inputs });
    const checked = checkPreparation(reply, { chosen: frozen.capability, inputs, generation, tenant: frozen.tenant });
    if ("error" in checked) dispatch({ type: "prepareFailed", generation, error: checked.error });
    else if (dispatch({ type: "prepared", generation, contract: checked.contract })) note("authz", preparationAudit(checked.contract));
  } catch (err) {
    dispatch({ type: "prepareFailed", generation, error: errorText(err) });
  } finally {
    dispatch({ type: "prepareDone" });
  }
}
