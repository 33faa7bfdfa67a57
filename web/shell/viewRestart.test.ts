import { describe, expect, it } from "vitest";
import { takeViewRestarted } from "./viewRestart";

/** A window at `href` whose replaceState moves it, as a browser's does. */
function windowAt(href: string) {
  const location = { href };
  const history = {
    state: { kept: true },
    replaced: [] as unknown[],
    replaceState(state: unknown, _title: string, url: string) {
      this.replaced.push(state);
      location.href = new URL(url, location.href).href;
    },
  };
  return { location, history } as unknown as Window & { history: { replaced: unknown[] } };
}

describe("takeViewRestarted", () => {
  it.each([
    ["orvik://localhost/index.html?view-restarted=1", true, "orvik://localhost/index.html"],
    ["orvik://localhost/index.html?stress=1&view-restarted=1#diag", true, "orvik://localhost/index.html?stress=1#diag"],
    ["orvik://localhost/index.html", false, "orvik://localhost/index.html"],
    ["orvik://localhost/index.html?view-restarted-not=1", false, "orvik://localhost/index.html?view-restarted-not=1"],
  ])("%s", (href, restarted, after) => {
    const win = windowAt(href);
    expect(takeViewRestarted(win)).toBe(restarted);
    expect(win.location.href).toBe(after);
    // the history entry keeps its state; nothing is written when there is no mark
    expect(win.history.replaced).toEqual(restarted ? [{ kept: true }] : []);
  });
});
