// A bounded record of pulse event ids already drawn: past the limit it starts
// afresh, so a long-running stream never grows it without end.

import { SEEN_LIMIT } from "./renderer";

export class SeenIds {
  private ids = new Set<string>();

  get size(): number {
    return this.ids.size;
  }

  /** True the first time an id is offered. */
  admit(id: string): boolean {
    if (this.ids.has(id)) return false;
    this.ids.add(id);
    if (this.ids.size > SEEN_LIMIT) this.ids = new Set();
    return true;
  }

  clear(): void {
    this.ids = new Set();
  }
}
