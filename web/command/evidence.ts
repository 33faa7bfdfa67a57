// The evidence reference the neural tab hands over, as the locate chip names it.

export interface EvidenceSeed {
  evidenceId?: string;
  eventId?: string;
  stepId?: string;
  runKey?: string;
}

export function referenceText(seed: EvidenceSeed): string {
  const parts: string[] = [];
  if (seed.evidenceId) parts.push(`证据 ${seed.evidenceId.slice(0, 20)}`);
  if (seed.eventId) parts.push(`事件 ${seed.eventId.slice(0, 22)}`);
  if (seed.stepId) parts.push(`步骤 ${seed.stepId.slice(0, 22)}`);
  return parts.join(" · ");
}
