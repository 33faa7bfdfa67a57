// The trusted preparation of a saved blueprint, its explicit confirmation and
// the submission that references the prepared plan. An edit of the editor
// drops the plan: a plan prepared for a text no longer shown is never
// submitted.
import { useState } from "react";
import { errorText } from "../../bridge/errors";
import { filled, isPlainObject, shown } from "../../bridge/values";
import { newBlueprintIdemKey, readPreparation, type PreparedBlueprint } from "./blueprintTexts";
import type { ChainBase } from "./chainBase";
import type { EditorText } from "./useBlueprintLibrary";
import type { BlueprintRunCard } from "./useBlueprintRun";

/** The editor's goal, empty when the text does not parse or has none. */
function editorGoal(text: string): string {
  try {
    const parsed: unknown = JSON.parse(text);
    return isPlainObject(parsed) && typeof parsed.goal === "string" ? parsed.goal : "";
  } catch {
    return "";
  }
}

export interface PreparationLinks {
  editor: EditorText;
  /** the grants the submission references */
  chosenGrants: string[];
  /** the run card a submission shows, and its error line */
  showRun(card: BlueprintRunCard): void;
  setRunError(text: string): void;
}

export function useBlueprintPreparation({ bridge, open, log, context, busyStep }: ChainBase, links: PreparationLinks) {
  const [prepared, setPrepared] = useState<PreparedBlueprint | null>(null);
  const [prepareError, setPrepareError] = useState("");
  const [confirmed, setConfirmed] = useState(false);
  const { editor, chosenGrants, showRun, setRunError } = links;

  const drop = () => {
    setPrepared(null);
    setConfirmed(false);
  };

  const prepare = (blueprintId: string) =>
    busyStep("prepare", async () => {
      const asked = editor.edits();
      setPrepared(null);
      setPrepareError("");
      setConfirmed(false);
      const fail = (text: string) => {
        setPrepareError(text);
        log("error", `blueprint_prepare 被拒: ${text.slice(0, 120)}`);
      };
      try {
        const idemKey = newBlueprintIdemKey();
        const ctx = await context();
        const reply = await bridge.blueprint_prepare({ baseUrl: ctx.origin, tenantId: ctx.tenant, blueprintId });
        // an edit while the server prepared makes this plan one of a text no longer shown
        if (!open.current || editor.edits() !== asked) return;
        const read = readPreparation(reply, { blueprintId, goal: editorGoal(editor.text()), tenant: ctx.tenant, origin: ctx.origin, idemKey });
        if ("error" in read) {
          fail(read.error);
          return;
        }
        setPrepared(read.prepared);
        log("authz", `蓝图受信准备 ${read.prepared.preparedId.slice(0, 16)}…（${read.prepared.steps.length} 步冻结·零执行零扣费）`);
      } catch (err) {
        if (open.current && editor.edits() === asked) fail(errorText(err));
      }
    });

  const submit = () =>
    busyStep("submit", async () => {
      const plan = prepared;
      if (!plan || !confirmed) return;
      setRunError("");
      try {
        const reply = await bridge.task_submit({
          baseUrl: plan.origin,
          tenantId: plan.tenant,
          goalText: plan.goal || `蓝图 ${plan.blueprintId}`,
          idemKey: plan.idemKey,
          preparedId: plan.preparedId,
          ...(chosenGrants.length > 0 ? { grantRefs: chosenGrants } : {}),
          background: true,
        });
        if (!open.current) return;
        if (!isPlainObject(reply) || !filled(reply.run_key)) {
          setRunError(`提交响应无 run_key：${(JSON.stringify(reply) ?? String(reply)).slice(0, 120)}`);
          return;
        }
        // the plan is spent on this card; a new preparation shows beside it and replaces it once submitted
        drop();
        showRun({ runKey: reply.run_key, status: shown(reply.status), origin: plan.origin, tenant: plan.tenant });
        log(
          "intent",
          `蓝图任务已提交 run ${reply.run_key}（prepared ${plan.preparedId.slice(0, 16)}…·幂等 ${plan.idemKey.slice(0, 14)}…${reply.deduplicated === true ? "·命中原 run" : ""}）`,
        );
      } catch (err) {
        if (open.current) setRunError(errorText(err));
      }
    });

  return { prepared, prepareError, confirmed, setConfirmed, drop, prepare, submit };
}
