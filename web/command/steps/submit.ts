// The confirmed submission of the frozen, prepared revision: a run card once
// the server names the run; a reply for a revision gone writes no card.
import { errorText } from "../../bridge/errors";
import { filled, shown } from "../../bridge/values";
import { canSubmit } from "../revision";
import { isRealMode, type StepContext } from "./context";

export async function submitTask({ bridge, get, dispatch, note }: StepContext) {
  const { road, submitBusy, dataMode } = get();
  if (!isRealMode(dataMode) || !canSubmit(road) || submitBusy) return;
  const frozen = road.frozen!;
  const prepared = road.prepared!;
  const generation = road.generation;
  const asked = { generation, tenant: frozen.tenant };
  const lateNote = () => note("api_summary", `提交响应迟到（修订 g${generation} 已失效），不写任务卡`);
  dispatch({ type: "runStepAsked" });
  try {
    if (frozen.inputs) {
      try {
        JSON.parse(frozen.inputs);
      } catch {
        dispatch({ type: "submitFailed", ...asked, error: "冻结输入 JSON 解析失败" });
        return;
      }
    }
    const reply = await bridge.task_submit({
      baseUrl: frozen.origin,
      tenantId: frozen.tenant,
      goalText: frozen.goal,
      idemKey: frozen.idemKey,
      preparedId: prepared.preparedId,
      background: true,
    });
    if (!filled(reply?.run_key)) {
      if (!dispatch({ type: "submitFailed", ...asked, error: `提交响应无 run_key：${(JSON.stringify(reply) ?? String(reply)).slice(0, 120)}` })) lateNote();
      return;
    }
    const runKey = reply.run_key;
    const card = {
      runKey,
      status: shown(reply.status),
      goal: frozen.goal,
      at: new Date().toISOString(),
      tenant: frozen.tenant,
      origin: frozen.origin,
      generation,
      idemKey: frozen.idemKey,
    };
    if (!dispatch({ type: "submitted", ...asked, card })) return lateNote();
    note("intent", `任务已提交 run ${runKey}（租户 ${frozen.tenant}·幂等 ${frozen.idemKey}${reply.deduplicated === true ? "·命中原 run" : ""}）`);
  } catch (err) {
    const text = errorText(err);
    // the frozen revision and its key stay: a retry asks for the run this key already made
    if (!dispatch({ type: "submitFailed", ...asked, error: text })) return lateNote();
    note("error", `task_submit 失败（冻结键 ${frozen.idemKey} 保留，重试回原 run）: ${text.slice(0, 100)}`);
  } finally {
    dispatch({ type: "runStepDone" });
  }
}
