// The popovers over the neural stage (the legend help, the plan preview and
// the detail drawer) stand side by side in one rail, never over each other
// and never past the stage: each gives way to the width the rail has, down
// to its least, and when the rail cannot hold them all at their least the one
// opened longest ago closes. One that opens while the stage is scrolled
// partly out of sight (the stacked layout of a narrow window, the panels
// below it) is scrolled into sight. Escape closes the popover opened last;
// the drawer is let go of by the screen's own Escape order.

import { createContext, useContext, useLayoutEffect, useRef, type RefObject } from "react";

/** A popover is closed by Escape, last opened first; a panel (the drawer) is not. */
export type PopoverKind = "popover" | "panel";

interface Member {
  kind: PopoverKind;
  element: RefObject<HTMLElement | null>;
  close(): void;
}

const px = (value: string) => parseFloat(value) || 0;

export class PopoverRail {
  /** The rail's element, and the place popovers rendered elsewhere are put into. */
  element: HTMLElement | null = null;
  slot: HTMLElement | null = null;
  // oldest first
  private members: Member[] = [];

  opened(member: Member): void {
    this.members = [...this.members.filter((m) => m !== member), member];
    this.fit();
    member.element.current?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }

  closed(member: Member): void {
    this.members = this.members.filter((m) => m !== member);
  }

  /** Closes the popover opened last; false when none is open. */
  escape(): boolean {
    const last = [...this.members].reverse().find((m) => m.kind === "popover");
    if (!last) return false;
    this.closed(last);
    last.close();
    return true;
  }

  /** Closes the popovers opened longest ago while the rest do not fit the rail at their least widths. */
  fit(): void {
    const rail = this.element;
    if (!rail) return;
    const gap = px(getComputedStyle(rail).columnGap);
    const least = (m: Member) => (m.element.current ? px(getComputedStyle(m.element.current).minWidth) : 0);
    while (this.members.length > 1) {
      const needed = this.members.reduce((sum, m) => sum + least(m), gap * (this.members.length - 1));
      if (needed <= rail.clientWidth + 1) return;
      const [oldest] = this.members;
      this.closed(oldest);
      oldest.close();
    }
  }

  /** Fits again whenever the rail's size changes; returns the way to stop. */
  watch(): () => void {
    if (!this.element || typeof ResizeObserver === "undefined") return () => undefined;
    const observer = new ResizeObserver(() => this.fit());
    observer.observe(this.element);
    return () => observer.disconnect();
  }
}

export const PopoverRailContext = createContext<PopoverRail | null>(null);

/**
 * Registers a popover with the rail while it is mounted (`element` is its
 * root, whose min-width is its least width); outside a rail it does nothing.
 */
export function useStagePopover(kind: PopoverKind, element: RefObject<HTMLElement | null>, close: () => void): void {
  const rail = useContext(PopoverRailContext);
  const closeRef = useRef(close);
  closeRef.current = close;
  const member = useRef<Member>({ kind, element, close: () => closeRef.current() });
  useLayoutEffect(() => {
    if (!rail) return undefined;
    const me = member.current;
    rail.opened(me);
    return () => rail.closed(me);
  }, [rail]);
}

/** The rail's slot, for a popover that is rendered away from the rail, once it is open. */
export function usePopoverSlot(): HTMLElement | null {
  return useContext(PopoverRailContext)?.slot ?? null;
}
