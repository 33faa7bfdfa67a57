// Evidence references of the stream's signals, so a click on an evidence id
// can hand its run and step to the command tab. Bounded: past 600 keys the
// oldest 300 go.

export interface EvidenceRef {
  runKey?: string;
  eventId: string;
  stepId: string;
  traceId: string;
  kind: string;
  evidenceId?: string;
}

export const EVIDENCE_LIMIT = 600;
export const EVIDENCE_PRUNE = 300;

export class EvidenceIndex {
  // a Map keeps insertion order, and setting an existing key keeps its place
  private readonly refs = new Map<string, EvidenceRef>();

  get size(): number {
    return this.refs.size;
  }

  get(key: string): EvidenceRef | undefined {
    return this.refs.get(key);
  }

  /** Stored under its event id and, when it has one, its evidence id. */
  store(ref: EvidenceRef): void {
    this.refs.set(ref.eventId, ref);
    if (ref.evidenceId !== undefined) this.refs.set(ref.evidenceId, ref);
    if (this.refs.size <= EVIDENCE_LIMIT) return;
    let drop = EVIDENCE_PRUNE;
    for (const key of this.refs.keys()) {
      if (drop-- <= 0) break;
      this.refs.delete(key);
    }
  }

  forgetRun(runKey: string): void {
    for (const [key, ref] of this.refs) if (ref.runKey === runKey) this.refs.delete(key);
  }

  clear(): void {
    this.refs.clear();
  }
}
