import { describe, expect, it } from "vitest";
import { many, warNode, warSnapshot } from "../test-support/nodes";
import { evenAngle, flatLevel, flatLevels, flatLinks, flatSlot, gridPillar, nebulaPlace, orbitOf, snapshotSignature } from "./layout";

describe("3D layout", () => {
  it.each([
    ["human", 0],
    ["commander", 1],
    ["department", 2],
    ["team", 3],
    ["agent", 4],
    ["verifier", 4],
    ["toString", 4],
  ])("kind %s stands on floor %i", (kind, level) => expect(flatLevel(kind)).toBe(level));

  it("deals a floor's nodes eight to a row, centred on the floor", () => {
    expect(flatSlot(0, 0)).toEqual({ x: -3.5 * 0.9, y: 3.4 + 0.18, z: -0.9 });
    expect(flatSlot(4, 7).x).toBeCloseTo(3.5 * 0.9);
    expect(flatSlot(4, 8)).toEqual({ x: -3.5 * 0.9, y: 3.4 - 6.8 + 0.18, z: 0 });
  });

  it("links an empty floor at its centre", () => {
    const levels = flatLevels([warNode("h", "human"), warNode("c", "commander"), warNode("t", "team"), warNode("a")]);
    const links = flatLinks(levels);
    expect(links).toHaveLength(4);
    // floor 2 has nobody: the links 1 → 2 and 2 → 3 meet at its centre, at floor height
    expect(links[1].to).toEqual({ x: 0, y: 3.4 - 3.4, z: 0 });
    expect(links[2].from).toEqual({ x: 0, y: 3.4 - 3.4, z: 0 });
    expect(links[0].from).toEqual({ x: flatSlot(0, 0).x, y: 3.4, z: flatSlot(0, 0).z });
    expect(links[3].to.y).toBeCloseTo(3.4 - 6.8);
  });

  it("spaces nodes evenly around a ring, one node at angle 0", () => {
    expect(evenAngle(0, 1)).toBe(0);
    expect(evenAngle(3, 4)).toBeCloseTo((3 * Math.PI) / 2);
    expect(evenAngle(0, 0)).toBe(0);
  });

  it("deals planets round the three orbits", () => {
    expect([0, 1, 2, 3].map(orbitOf)).toEqual([0, 1, 2, 0]);
  });

  it("spreads nebula stars over five radii", () => {
    expect([0, 1, 4, 5].map((i) => nebulaPlace(i).radius)).toEqual([1.6, 2.7, 1.6 + 4.4, 1.6]);
  });

  it("places grid pillars on the ground lattice without collisions for the first 24", () => {
    const spots = Array.from({ length: 24 }, (_, i) => gridPillar(i));
    expect(spots[1]).toEqual({ x: (7 - 12) * 1.6, z: (5 - 10) * 1.6 });
    expect(new Set(spots.map((p) => `${p.x},${p.z}`)).size).toBe(24);
    expect(spots.every((p) => Math.abs(p.x) <= 20 && Math.abs(p.z) <= 20)).toBe(true);
  });

  it("signs a snapshot by ids and states only", () => {
    const a = warSnapshot(warNode("x", "agent", "idle", "甲"), warNode("y", "task", "running"));
    const relabelled = warSnapshot(warNode("x", "agent", "idle", "乙"), warNode("y", "task", "running", "丙"));
    const moved = warSnapshot(warNode("x", "agent", "running"), warNode("y", "task", "running"));
    expect(snapshotSignature(relabelled)).toBe(snapshotSignature(a));
    expect(snapshotSignature(moved)).not.toBe(snapshotSignature(a));
    expect(snapshotSignature(warSnapshot(...many(2)))).toBe("n0idle|n1idle");
  });
});
