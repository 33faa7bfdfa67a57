// Small war-room snapshots for the tests.
import type { WarNode, WarSnapshot } from "../modes";

export const warNode = (id: string, kind = "agent", state = "idle", label = id): WarNode => ({ id, kind, label, state });

export const warSnapshot = (...nodes: WarNode[]): WarSnapshot => ({ nodes });

/** n nodes of one kind and state. */
export const many = (n: number, kind = "agent", state = "idle") => Array.from({ length: n }, (_, i) => warNode(`n${i}`, kind, state));
