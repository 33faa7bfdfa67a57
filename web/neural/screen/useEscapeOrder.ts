// Escape lets go of one thing at a time: the popover opened last, the region
// focus, then the drawer.

import { useEffect } from "react";
import type { PopoverRail } from "../controls/stagePopovers";
import type { RegionKey } from "../../lib/neural-graph/vocabulary";

export function useEscapeOrder(popovers: PopoverRail, regionFocus: RegionKey | null, clearRegion: () => void, closeDrawer: () => void) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      if (popovers.escape()) return;
      if (regionFocus) clearRegion();
      else closeDrawer();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [regionFocus, popovers, clearRegion, closeDrawer]);
}
