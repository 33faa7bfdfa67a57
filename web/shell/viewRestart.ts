// After the web view's process ended, the desktop shell loads the page again
// with this query (desktop/src/shell/app_origin.h). The page says so once
// and takes the query out of its address, so a later reload does not.
export const VIEW_RESTARTED_PARAM = "view-restarted";
export const VIEW_RESTARTED_NOTE = "界面进程意外退出，已自动重新载入页面。";

/** Whether this load follows a restart of the view; the mark leaves the address. */
export function takeViewRestarted(win: Pick<Window, "location" | "history"> = window): boolean {
  const url = new URL(win.location.href);
  if (!url.searchParams.has(VIEW_RESTARTED_PARAM)) return false;
  url.searchParams.delete(VIEW_RESTARTED_PARAM);
  win.history.replaceState(win.history.state, "", url.pathname + url.search + url.hash);
  return true;
}
