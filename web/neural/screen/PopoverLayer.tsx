// The layer over the stage that holds its popover rail: the container's
// overlay, the slot popovers rendered elsewhere go into, and the drawer.

import { useCallback, useEffect, type ReactNode } from "react";
import type { PopoverRail } from "../controls/stagePopovers";

export function PopoverLayer({ popovers, overlay, children }: { popovers: PopoverRail; overlay: ReactNode; children: ReactNode }) {
  const rail = useCallback(
    (el: HTMLDivElement | null) => {
      popovers.element = el;
    },
    [popovers],
  );
  const slot = useCallback(
    (el: HTMLDivElement | null) => {
      popovers.slot = el;
    },
    [popovers],
  );
  useEffect(() => popovers.watch(), [popovers]);
  return (
    <div className="orvn-popovers" data-layer="overlay" ref={rail}>
      {overlay}
      <div className="orvn-popover-slot" ref={slot} />
      {children}
    </div>
  );
}
