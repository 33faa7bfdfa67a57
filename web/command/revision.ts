// The revision machine of the command road. Every change of a key field (goal,
// inputs, grant references, tenant, data mode) opens a new revision; so does
// each real preview and each explicit capability choice. A frozen revision or
// a preparation belongs to the revision it was made for: once the counter has
// moved on, neither can be submitted, so an approval given for one content is
// never reused for another.

export interface CapabilityRef {
  name: string;
  version: string;
  digest?: string;
}

/** What a real preview or a capability choice froze: the content a submission is bound to. */
export interface FrozenRevision {
  generation: number;
  idemKey: string;
  goal: string;
  inputs: string;
  tenant: string;
  origin: string;
  capability: CapabilityRef | null;
}

/** A trusted preparation the server froze for one revision. */
export interface PreparedContract {
  preparedId: string;
  capability: string;
  version: string;
  digestFull: string;
  digestVerified: boolean;
  inputsSummary: string;
  acceptanceSummary: string;
  taskLabel: string;
  generation: number;
  tenant: string;
}

export interface RunCard {
  runKey: string;
  status: string;
  goal: string;
  at: string;
  tenant: string;
  origin: string;
  /** -1 for a run reached by recall or evidence rather than submitted here. */
  generation: number;
  idemKey: string;
}

export interface Road {
  generation: number;
  seenKey: string;
  seenContext: string;
  frozen: FrozenRevision | null;
  prepared: PreparedContract | null;
  card: RunCard | null;
}

export function revisionKey(goal: string, inputs: string, grants: string, tenant: string, dataMode: string): string {
  return [goal.trim(), inputs.trim(), grants.trim(), tenant, dataMode].join("∣");
}

export function contextKey(tenant: string, dataMode: string): string {
  return `${tenant}|${dataMode}`;
}

/** The road as a tab starts it: nothing frozen, the current keys seen. */
export function startRoad(key: string, context: string): Road {
  return { generation: 0, seenKey: key, seenContext: context, frozen: null, prepared: null, card: null };
}

/** A new revision: the counter moves on and the old revision's preparation goes with it. */
export function nextRevision(road: Road): Road {
  return { ...road, generation: road.generation + 1, prepared: null };
}

/**
 * The road after the keys were seen: another tenant or mode clears the card
 * and the frozen revision; another revision key opens a new revision. The
 * same road comes back when neither changed.
 */
export function observe(road: Road, key: string, context: string): Road {
  let next = road;
  if (context !== road.seenContext) next = { ...next, seenContext: context, card: null, frozen: null };
  if (key !== road.seenKey) next = { ...nextRevision(next), seenKey: key };
  return next;
}

/**
 * Where the current revision stands: nothing frozen yet (`open`), frozen by a
 * real preview or a capability choice, prepared as well, or `stale` — a
 * frozen revision the counter has left behind.
 */
export type RevisionPhase = "open" | "frozen" | "prepared" | "stale";

export function phaseOf(road: Road): RevisionPhase {
  if (road.frozen === null) return "open";
  if (road.frozen.generation !== road.generation) return "stale";
  return road.prepared?.generation === road.generation ? "prepared" : "frozen";
}

/** A frozen revision the counter has left behind: its preview and key are void. */
export function isStale(road: Road): boolean {
  return phaseOf(road) === "stale";
}

/** Submission needs a frozen revision and a preparation, both of the current revision. */
export function canSubmit(road: Road): boolean {
  return phaseOf(road) === "prepared";
}

export type IdemPrefix = "d15-" | "d26-";

/**
 * A fresh idempotency key: the step's prefix, the time in base 36 and 128
 * bits from the platform's cryptographic random source. Without that source
 * no key is made: a guessable key could join two different tasks into one run.
 */
export function newIdemKey(prefix: IdemPrefix, now = Date.now(), source: Pick<Crypto, "getRandomValues"> | undefined = globalThis.crypto): string {
  if (typeof source?.getRandomValues !== "function") throw new Error("无 Web Crypto 随机源——无法生成幂等键（不以可预测键提交）");
  const bytes = source.getRandomValues(new Uint8Array(16));
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${prefix}${now.toString(36)}-${hex}`;
}
