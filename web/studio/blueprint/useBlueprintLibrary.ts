// The blueprint editor and the tenant's saved blueprints: save (the saved one
// becomes the selected one), list (useBlueprintList), restore into the editor.
import { useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import { filled, isPlainObject, shown } from "../../bridge/values";
import { BLUEPRINT_TEMPLATE, saveInfoText } from "./blueprintTexts";
import type { ChainBase, ChainContext } from "./chainBase";
import { useBlueprintList } from "./useBlueprintList";

const PARSE_FAILED = "蓝图 JSON 解析失败（未发送）";

/** The editor's text as it is now, and how many times it changed, for replies that arrive later. */
export interface EditorText {
  text(): string;
  edits(): number;
}

/** The editor's text, readable at once after a change. */
export function useEditorText() {
  const [editor, setEditorText] = useState("");
  const ref = useRef("");
  // bumped by every change of the text, so a preparation asked for before it is dropped
  const edits = useRef(0);
  const now: EditorText = { text: () => ref.current, edits: () => edits.current };
  const change = (text: string) => {
    edits.current += 1;
    ref.current = text;
    setEditorText(text);
  };
  return { editor, now, change };
}

export function useBlueprintLibrary(base: ChainBase, text: ReturnType<typeof useEditorText>, onEdit: () => void) {
  const { bridge, open, log, context, busyStep } = base;
  const [error, setError] = useState("");
  const [saveInfo, setSaveInfo] = useState("");
  const [selectedId, setSelectedId] = useState("");
  const { list, listNote, loadList, refreshList } = useBlueprintList(base, setError);

  const setEditor = (next: string) => {
    text.change(next);
    onEdit();
  };

  const save = () =>
    busyStep("save", async () => {
      let payload: unknown;
      try {
        payload = JSON.parse(text.now.text());
      } catch {
        setError(PARSE_FAILED);
        return;
      }
      setError("");
      setSaveInfo("");
      let ctx: ChainContext;
      try {
        ctx = await context();
        const reply = await bridge.blueprint_save({ baseUrl: ctx.origin, tenantId: ctx.tenant, payload });
        if (!open.current) return;
        const id = shown(reply?.blueprint_id);
        setSaveInfo(saveInfoText(reply));
        if (id !== "") setSelectedId(id);
        log("authz", `蓝图已保存 ${id} 修订 ${shown(reply?.revision) || "?"}（零执行）`);
      } catch (err) {
        if (!open.current) return;
        const failure = errorText(err);
        setError(failure);
        log("error", `blueprint_save 失败: ${failure.slice(0, 120)}`);
        return;
      }
      // the saved revision joins the list; a list that fails here leaves the last one shown
      await loadList(ctx).catch(() => undefined);
    });

  const restore = (blueprintId: string) =>
    busyStep("restore", async () => {
      setError("");
      try {
        const ctx = await context();
        const reply = await bridge.blueprint_get({ baseUrl: ctx.origin, tenantId: ctx.tenant, blueprintId });
        if (!open.current) return;
        if (!isPlainObject(reply) || !isPlainObject(reply.payload)) {
          setError("恢复响应缺 payload（拒猜）");
          return;
        }
        const id = filled(reply.blueprint_id) ? reply.blueprint_id : blueprintId;
        setEditor(JSON.stringify(reply.payload, null, 2));
        setSelectedId(id);
        log("api_summary", `蓝图已恢复 ${id} 修订 ${shown(reply.revision) || "?"}`);
      } catch (err) {
        if (open.current) setError(errorText(err));
      }
    });

  return {
    editor: text.editor,
    setEditor,
    fillTemplate: () => setEditor(JSON.stringify(BLUEPRINT_TEMPLATE, null, 2)),
    error,
    saveInfo,
    list,
    listNote,
    selectedId,
    save,
    refreshList,
    restore,
  };
}
