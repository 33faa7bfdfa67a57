import { redactAuditEntry, type PageAuditEntry } from "./redact";

export type { PageAuditEntry } from "./redact";

type Listener = () => void;

/** The page's own in-memory audit ring; every entry is redacted on the way in. */
export class AuditStore {
  readonly cap: number;
  private entries: PageAuditEntry[] = [];
  private listeners = new Set<Listener>();
  private appends = 0;

  constructor(cap = 500) {
    this.cap = cap;
  }

  get version(): number {
    return this.appends;
  }

  append(entry: PageAuditEntry): void {
    this.entries.push(redactAuditEntry(entry));
    if (this.entries.length > this.cap) this.entries.splice(0, this.entries.length - this.cap);
    this.appends += 1;
    // A copy, so a listener that unsubscribes during notification does not skip its neighbour;
    // a throwing listener must not keep the others from hearing about the append.
    for (const listener of [...this.listeners]) {
      try {
        listener();
      } catch (err) {
        console.error("audit listener failed", err);
      }
    }
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  tail(count: number): PageAuditEntry[] {
    return count > 0 ? this.entries.slice(-count) : [];
  }

  all(): PageAuditEntry[] {
    return [...this.entries];
  }
}
