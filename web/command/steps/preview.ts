// The road's first steps: a preview of the goal (a rule plan in the demo
// modes, the server's plan in the real ones) and an explicit choice of a
// registered capability; each real one freezes a new revision.
import { errorText } from "../../bridge/errors";
import { buildFixtureCatalog } from "../../lib/capabilities/capabilityFixture";
import { planFromRules } from "../../lib/capabilities/rulePlanner";
import { catalogOptions, settleCapability, type CapabilityOption } from "../capabilityChoice";
import { newIdemKey } from "../revision";
import { frozenContent, isRealMode, type StepContext } from "./context";

export async function previewGoal({ bridge, get, dispatch, note }: StepContext) {
  const { draft, previewBusy, dataMode } = get();
  const goal = draft.goal.trim();
  if (!goal || previewBusy) return;
  if (!isRealMode(dataMode)) {
    dispatch({ type: "demoPreviewed", plan: planFromRules(goal, buildFixtureCatalog()) });
    note("intent", `命令意图生成（本地演示规划·仅预览不执行）: ${goal.slice(0, 60)}`);
    return;
  }
  dispatch({ type: "previewAsked" });
  const generation = get().road.generation;
  const inputs = get().draft.inputs.trim();
  try {
    const idemKey = newIdemKey("d15-");
    const config = await bridge.app_get_config();
    const [preview, catalog] = await Promise.all([
      bridge.capability_plan_preview({ baseUrl: config.apiBaseUrl, goalText: goal }),
      bridge.capability_catalog({ baseUrl: config.apiBaseUrl }).catch(() => undefined),
    ]);
    const settled = settleCapability(preview, catalogOptions(catalog?.bricks));
    const frozen = frozenContent(config, idemKey, goal, inputs);
    if (!dispatch({ type: "previewed", generation, plan: preview, settled, frozen })) return;
    const capability = settled.capability;
    note("intent", `命令意图生成（A 真实规划·冻结修订 g${generation}${capability ? `·能力 ${capability.name}@${capability.version}` : "·无能力引用"}）: ${goal.slice(0, 60)}`);
  } catch (err) {
    const text = errorText(err);
    if (dispatch({ type: "previewFailed", generation, error: text })) note("error", `真实 plan-preview 失败: ${text.slice(0, 120)}`);
  } finally {
    dispatch({ type: "previewDone" });
  }
}

export async function selectCapability({ bridge, get, dispatch, note }: StepContext, option: CapabilityOption) {
  const goal = get().draft.goal.trim();
  if (!goal) {
    dispatch({ type: "capabilityRefused", note: "请先输入目标文字再选择能力" });
    return;
  }
  const seenKey = get().road.seenKey;
  let config;
  try {
    config = await bridge.app_get_config();
  } catch (err) {
    dispatch({ type: "capabilityRefused", note: `能力选择失败（配置不可得）: ${errorText(err).slice(0, 80)}` });
    return;
  }
  // an edit while the settings were read: the choice was made for text no longer shown
  if (get().road.seenKey !== seenKey) return;
  let idemKey: string;
  try {
    idemKey = newIdemKey("d26-");
  } catch (err) {
    dispatch({ type: "capabilityRefused", note: `能力选择失败: ${errorText(err).slice(0, 80)}` });
    return;
  }
  const frozen = frozenContent(config, idemKey, goal, get().draft.inputs.trim());
  dispatch({ type: "capabilityChosen", seenKey, option, frozen });
  note("intent", `显式选择已登记能力 ${option.id}@${option.version}（新修订 g${get().road.generation}，替换原通用建议）: ${goal.slice(0, 50)}`);
}
