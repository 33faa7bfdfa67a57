import { useEffect, type RefObject } from "react";
import type { SessionStatus } from "./session/sessionState";

/** While the assistant speaks, Esc stops the speech. */
export function useEscapeStopsSpeech(status: SessionStatus, stopSpeaking: () => void): void {
  useEffect(() => {
    if (status !== "speaking") return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      stopSpeaking();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [status, stopSpeaking]);
}

/**
 * While the card drawer is open, Esc closes it (before the key stops the
 * speech) and gives the keyboard back to the toggle, as the drawer hides
 * what held it.
 */
export function useEscapeClosesDrawer(open: boolean, setOpen: (open: boolean) => void, toggle: RefObject<HTMLButtonElement | null>): void {
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      setOpen(false);
      toggle.current?.focus();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open, setOpen, toggle]);
}
