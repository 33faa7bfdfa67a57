// The detail drawer: a pick selects and opens it, so does a selection from
// elsewhere; it shows the selection, or else the last pick.

import { useCallback, useEffect, useState } from "react";
import type { PickKind } from "../stage/renderer";

export function useDetailDrawer(selectedIds: readonly string[], onSelect: (kind: PickKind, id: string) => void) {
  const [open, setOpen] = useState(false);
  const [lastPick, setLastPick] = useState<string | undefined>(undefined);
  const pick = useCallback(
    (kind: PickKind, id: string) => {
      setLastPick(id);
      onSelect(kind, id);
      setOpen(true);
    },
    [onSelect],
  );
  const close = useCallback(() => setOpen(false), []);
  useEffect(() => {
    if (selectedIds.length > 0) setOpen(true);
  }, [selectedIds]);
  const ids = selectedIds.length > 0 ? selectedIds : lastPick !== undefined ? [lastPick] : [];
  return { open, ids, pick, close };
}
