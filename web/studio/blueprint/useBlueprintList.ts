// The tenant's saved blueprints as the server lists them (the newest revision
// of each name), and the note above the list.
import { useState } from "react";
import { errorText } from "../../bridge/errors";
import type { BlueprintSummary } from "../../bridge/replies";
import { isPlainObject } from "../../bridge/values";
import type { ChainBase, ChainContext } from "./chainBase";

export function useBlueprintList({ bridge, open, context }: ChainBase, setError: (text: string) => void) {
  const [list, setList] = useState<BlueprintSummary[]>([]);
  const [listNote, setListNote] = useState("");

  const loadList = async (ctx: ChainContext) => {
    const reply = await bridge.blueprint_list({ baseUrl: ctx.origin, tenantId: ctx.tenant });
    if (!open.current) return;
    const items = isPlainObject(reply) && Array.isArray(reply.items) ? reply.items.filter(isPlainObject) : [];
    setList(items);
    setListNote(items.length > 0 ? `${items.length} 份蓝图（同名只露最新修订）` : "本租户暂无服务器蓝图");
  };

  const refreshList = async () => {
    setError("");
    setListNote("");
    try {
      await loadList(await context());
    } catch (err) {
      if (open.current) setError(errorText(err));
    }
  };

  return { list, listNote, loadList, refreshList };
}
