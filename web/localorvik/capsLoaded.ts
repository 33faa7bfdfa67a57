// What the capability panel keeps of each section it loaded, and the two
// readers of the agent's loose JSON it draws from.

export type Rec = Record<string, unknown>;

export interface Loaded {
  artifacts?: Rec[];
  approvals?: Rec;
  policy?: Rec;
  audit?: Rec;
  replay?: Rec[];
  eval?: unknown;
}

export const list = (v: unknown): Rec[] => (Array.isArray(v) ? v.filter((x): x is Rec => typeof x === "object" && x !== null) : []);
export const str = (v: unknown) => (typeof v === "string" ? v : "");
