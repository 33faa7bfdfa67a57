// Groups pulses that follow each other closely on one edge, kind and run,
// so a burst of events draws as one pulse with a count.

import { envelopeRunKey, isNonEmptyText, timeOrZero, type SnapshotPulse } from "../../lib/neural-graph/schema";
import type { PulseGroup } from "./renderModel";

export const PULSE_GROUP_WINDOW_MS = 120;

export function pulseRunKey(pulse: Pick<SnapshotPulse, "envelope" | "correlationId">): string | null {
  const fromEnvelope = envelopeRunKey(pulse.envelope);
  if (fromEnvelope !== undefined) return fromEnvelope;
  return isNonEmptyText(pulse.correlationId) ? pulse.correlationId : null;
}

export function aggregatePulses(pulses: readonly SnapshotPulse[], windowMs = PULSE_GROUP_WINDOW_MS): PulseGroup[] {
  const groups: PulseGroup[] = [];
  const current = new Map<string, { group: PulseGroup; lastTime: number }>();
  for (const pulse of pulses) {
    const runKey = pulseRunKey(pulse);
    const key = `${pulse.edgeId}|${pulse.kind}|${runKey ?? ""}`;
    const t = timeOrZero(pulse.occurredAt);
    const open = current.get(key);
    // Measured from the group's latest pulse, so a steady chain stays one group.
    if (open && t - open.lastTime <= windowMs) {
      open.group.eventIds.push(pulse.eventId);
      open.group.aggregateCount += 1;
      open.group.lastOccurredAt = pulse.occurredAt;
      open.lastTime = t;
      continue;
    }
    const group: PulseGroup = {
      edgeId: pulse.edgeId,
      kind: pulse.kind,
      eventIds: [pulse.eventId],
      aggregateCount: 1,
      lastOccurredAt: pulse.occurredAt,
      runKey,
    };
    current.set(key, { group, lastTime: t });
    groups.push(group);
  }
  return groups;
}
