// Where the open interview's id is kept. This window's session storage holds
// it for a reload (F5, a restarted web process), which takes the interview
// straight back; the page's local storage, which the console keeps in a
// folder only its user may open, holds it across a quit, and the next start
// offers it back. Without storage the interview lasts as long as the page.

export const SESSION_STORAGE_KEY = "iv_session_id";

/** How the kept id came to this page: from before a reload, or from an earlier start of the console. */
export type KeptFrom = "reload" | "earlier start";

function read(storage: () => Storage): string | null {
  try {
    return storage().getItem(SESSION_STORAGE_KEY) || null;
  } catch {
    return null;
  }
}

function write(storage: () => Storage, id: string | null): void {
  try {
    if (id) storage().setItem(SESSION_STORAGE_KEY, id);
    else storage().removeItem(SESSION_STORAGE_KEY);
  } catch {
    // that storage then keeps nothing
  }
}

/** The id of the interview open before this page, and where it comes from. */
export function keptSessionId(): { id: string; from: KeptFrom } | null {
  const reloaded = read(() => sessionStorage);
  if (reloaded) return { id: reloaded, from: "reload" };
  const earlier = read(() => localStorage);
  return earlier ? { id: earlier, from: "earlier start" } : null;
}

/** Keeps the open interview's id in both, or forgets it in both. */
export function keepSessionId(id: string | null): void {
  write(() => sessionStorage, id);
  write(() => localStorage, id);
}
