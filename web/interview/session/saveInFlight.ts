// The plan's save whose dialog is open while the page goes (a reload, a
// restarted web process): the dialog stays, and the shell tells how it ended
// to the page that is there when it closes. This window's session storage
// keeps what that page needs to say so, until it has.

const KEY = "iv_save_in_flight";

export interface SaveInFlight {
  /** the download's address, which the shell's outcome names */
  uri: string;
}

export function saveInFlight(): SaveInFlight | null {
  try {
    const kept: unknown = JSON.parse(sessionStorage.getItem(KEY) ?? "null");
    if (typeof kept !== "object" || kept === null) return null;
    const { uri } = kept as Record<string, unknown>;
    return typeof uri === "string" ? { uri } : null;
  } catch {
    return null;
  }
}

export function keepSaveInFlight(save: SaveInFlight | null): void {
  try {
    if (save) sessionStorage.setItem(KEY, JSON.stringify(save));
    else sessionStorage.removeItem(KEY);
  } catch {
    // a reload then does not say where the file went
  }
}
