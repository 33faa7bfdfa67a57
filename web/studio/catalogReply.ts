// A server's catalog reply read into the studio's catalog. The service
// decides what it sends: every field a view reads gets its own fallback here,
// so a brick that leaves one out is shown with that gap rather than breaking
// the screen. A brick without a text id is dropped.
import type { BrickRef, CapabilityBrick, CapabilityCatalog } from "../lib/capabilities/capabilityTypes";
import { filled, isPlainObject, isText, type Rec } from "../bridge/values";

const texts = (v: unknown): string[] => (Array.isArray(v) ? v.filter(isText) : []);
const textOr = (v: unknown, fallback: string) => (isText(v) ? v : fallback);

function dependsOf(v: unknown): BrickRef[] {
  if (!Array.isArray(v)) return [];
  return v.filter(isPlainObject).flatMap((d) => {
    if (!filled(d.kind) || !filled(d.id)) return [];
    return [filled(d.versionConstraint) ? { kind: d.kind, id: d.id, versionConstraint: d.versionConstraint } : { kind: d.kind, id: d.id }];
  });
}

function brickOf(b: Rec): CapabilityBrick | undefined {
  if (!filled(b.id)) return undefined;
  const io = isPlainObject(b.io) ? b.io : {};
  const cost = isPlainObject(b.cost) ? b.cost : {};
  const brick: CapabilityBrick = {
    id: b.id,
    kind: textOr(b.kind, "unknown"),
    name: filled(b.name) ? b.name : b.id,
    version: textOr(b.version, ""),
    summary: textOr(b.summary, ""),
    io: { inputs: texts(io.inputs), outputs: texts(io.outputs) },
    depends: dependsOf(b.depends),
    permissions: texts(b.permissions),
    risk: textOr(b.risk, "unknown"),
    cost: { value: typeof cost.value === "number" && Number.isFinite(cost.value) ? cost.value : null, unit: textOr(cost.unit, ""), basis: textOr(cost.basis, "未回传") },
    health: textOr(b.health, "unknown"),
    // an absent grade claims neither a check nor its absence
    evidence: textOr(b.evidence, "needs_check"),
    lastVerifiedAt: filled(b.lastVerifiedAt) ? b.lastVerifiedAt : null,
  };
  if (Array.isArray(b.evidenceChain)) {
    brick.evidenceChain = b.evidenceChain.filter(isPlainObject).map((e) => ({ at: textOr(e.at, ""), label: textOr(e.label, ""), ref: textOr(e.ref, "") }));
  }
  if (filled(b.digest)) brick.digest = b.digest;
  return brick;
}

/** The catalog of a reply object with a `bricks` list; nothing for any other reply. */
export function readCatalogReply(reply: unknown, observedAt = new Date().toISOString()): CapabilityCatalog | undefined {
  if (!isPlainObject(reply) || !Array.isArray(reply.bricks)) return undefined;
  const catalog: CapabilityCatalog = {
    // the server is the source in the real modes; it says so when it serves anything else
    sourceMode: filled(reply.sourceMode) ? reply.sourceMode : "live",
    observedAt,
    bricks: reply.bricks.filter(isPlainObject).flatMap((b) => brickOf(b) ?? []),
  };
  if (reply.watermark !== undefined && reply.watermark !== null && reply.watermark !== "") catalog.watermark = String(reply.watermark);
  if (filled(reply.liveNotice)) catalog.liveNotice = reply.liveNotice;
  return catalog;
}
