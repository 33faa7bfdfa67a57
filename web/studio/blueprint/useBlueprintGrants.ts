// The tenant's grants a blueprint submission may reference: loaded once when
// the panel opens, all of them chosen at first.
import { useEffect, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { BlueprintGrant } from "../../bridge/replies";
import { isPlainObject, shown } from "../../bridge/values";
import type { ChainBase } from "./chainBase";

export function useBlueprintGrants({ bridge, open, context }: ChainBase) {
  const [grants, setGrants] = useState<BlueprintGrant[]>([]);
  const [grantsError, setGrantsError] = useState("");
  const [chosenGrants, setChosenGrants] = useState<string[]>([]);

  useEffect(() => {
    void (async () => {
      try {
        const ctx = await context();
        const reply = await bridge.blueprint_grants({ baseUrl: ctx.origin, tenantId: ctx.tenant });
        if (!open.current) return;
        const items = isPlainObject(reply) && Array.isArray(reply.items) ? reply.items.filter(isPlainObject) : [];
        setGrants(items);
        setChosenGrants(items.map((g) => shown(g.grant_id)).filter((id) => id !== ""));
      } catch (err) {
        if (open.current) setGrantsError(errorText(err));
      }
    })();
  }, [bridge, open, context]);

  const toggleGrant = (id: string, on: boolean) => setChosenGrants((ids) => (on ? [...ids.filter((g) => g !== id), id] : ids.filter((g) => g !== id)));

  return { grants, grantsError, chosenGrants, toggleGrant };
}
