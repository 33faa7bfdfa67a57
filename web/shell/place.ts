// Where the person was in this window: the tab on screen and the data mode it
// showed. The page's session storage keeps it through a reload and through a
// restarted web process (the desktop shell loads the page again in the same
// view), and a new start of the console begins without it. A page that finds
// it comes back to that tab instead of starting afresh, and shows that mode
// until the saved settings, which have the last word, are read.
import { TAB_LIST, type TabId } from "./tabList";

export const PLACE_KEY = "orvd-place";

export interface Place {
  tab: TabId;
  dataMode: string;
}

export interface PlaceKeeper {
  /** where the page before in this window left the person; none on a first start */
  readonly left: Place | null;
  keep(place: Place): void;
}

const isTabId = (value: unknown): value is TabId => TAB_LIST.some((tab) => tab.id === value);

/** The place written by `keep`, or none when the text is not one. */
export function readPlace(text: string | null): Place | null {
  if (text === null) return null;
  try {
    const { tab, dataMode } = (JSON.parse(text) ?? {}) as Partial<Place>;
    return isTabId(tab) && typeof dataMode === "string" && dataMode !== "" ? { tab, dataMode } : null;
  } catch {
    return null;
  }
}

function sessionStorageOrNone(): Storage | undefined {
  try {
    return typeof window === "undefined" ? undefined : window.sessionStorage;
  } catch {
    return undefined; // a page refused its storage
  }
}

/** The place kept in `storage`; without a storage nothing is kept and every start is a first one. */
export function sessionPlace(storage: Storage | undefined = sessionStorageOrNone()): PlaceKeeper {
  let left: Place | null = null;
  try {
    left = readPlace(storage?.getItem(PLACE_KEY) ?? null);
  } catch {
    // unreadable: a first start
  }
  return {
    left,
    keep(place) {
      try {
        storage?.setItem(PLACE_KEY, JSON.stringify(place));
      } catch {
        // full or refused: the next load starts afresh
      }
    },
  };
}
