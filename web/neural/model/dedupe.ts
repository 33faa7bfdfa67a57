// De-duplication of stream signals by event id within one subscription run.

/** Remembers the most recent event ids so a repeated signal is applied once. */
export class SignalDedupeWindow {
  // A Set keeps insertion order, so it doubles as the first-in-first-out list.
  private readonly seen = new Set<string>();

  constructor(readonly cap = 2000) {}

  admit(eventId: string): boolean {
    if (this.seen.has(eventId)) return false;
    this.seen.add(eventId);
    if (this.seen.size > this.cap) this.seen.delete(this.seen.values().next().value as string);
    return true;
  }

  clear(): void {
    this.seen.clear();
  }
}
