import { useEffect, useState } from "react";

/** Where the answer being typed waits while its tab is away or the page reloads. */
export const DRAFT_STORAGE_KEY = "iv_draft";

function storedDraft(): string {
  try {
    return sessionStorage.getItem(DRAFT_STORAGE_KEY) ?? "";
  } catch {
    return "";
  }
}

/** The input bar's draft, kept for this window's session: a tab switch, F5 or a restarted web process does not lose it. */
export function useKeptDraft(): [string, (text: string) => void] {
  const [draft, setDraft] = useState(storedDraft);
  useEffect(() => {
    try {
      if (draft) sessionStorage.setItem(DRAFT_STORAGE_KEY, draft);
      else sessionStorage.removeItem(DRAFT_STORAGE_KEY);
    } catch {
      // the draft then lasts as long as the tab is shown
    }
  }, [draft]);
  return [draft, setDraft];
}
