export type BrickKind = "component" | "plugin" | "skill" | "knowledge" | "experience" | "tool" | "model" | "agent" | "verifier";

export type Risk = "low" | "medium" | "high";

export interface BrickRef {
  kind: BrickKind | string;
  id: string;
  versionConstraint?: string;
}

export interface BrickCost {
  value: number | null;
  unit: string;
  basis: string;
}

export interface CapabilityBrick {
  id: string;
  kind: BrickKind | string;
  name: string;
  version: string;
  summary: string;
  io: { inputs: string[]; outputs: string[] };
  depends: BrickRef[];
  permissions: string[];
  risk: Risk | string;
  cost: BrickCost;
  health: "healthy" | "degraded" | "offline" | "unknown" | string;
  evidence: "verified" | "needs_check" | "unverified" | string;
  lastVerifiedAt: string | null;
  evidenceChain?: { at: string; label: string; ref: string }[];
  digest?: string;
}

export interface CapabilityCatalog {
  sourceMode: "mock" | "replay" | "live" | string;
  observedAt: string;
  bricks: CapabilityBrick[];
  watermark?: string;
  liveNotice?: string;
}

export const BRICK_LAYERS: Readonly<Record<BrickKind, number>> = {
  component: 1,
  plugin: 2,
  skill: 2,
  knowledge: 2,
  experience: 2,
  tool: 3,
  model: 3,
  agent: 3,
  verifier: 3,
};
