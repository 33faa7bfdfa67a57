import { describe, expect, it } from "vitest";
import { buildDecorField, insideShell, MIDLINE_BAND } from "./decorField";

describe("decorative neuron field", () => {
  const field = buildDecorField();

  it("is the same field at every build, value for value", () => {
    const again = buildDecorField();
    for (const key of ["neuronPositions", "neuronColors", "neuronSeeds", "fibrePositions", "fibreColors"] as const) {
      expect(Buffer.from(again[key].buffer).equals(Buffer.from(field[key].buffer)), key).toBe(true);
    }
  });

  it("keeps every neuron inside its shell and out of the midline band", () => {
    const p = field.neuronPositions;
    const misplaced: number[] = [];
    for (let i = 0; i < p.length; i += 3) {
      if (Math.abs(p[i]) < MIDLINE_BAND || !insideShell([p[i], p[i + 1], p[i + 2]])) misplaced.push(i / 3);
    }
    expect(misplaced).toEqual([]);
  });

  it("has at most 1,000 neurons a cluster, about 8,000 in all, fibres between them", () => {
    expect(field.neuronsPerCluster).toHaveLength(8);
    for (const n of field.neuronsPerCluster) expect(n).toBeLessThanOrEqual(1000);
    const neurons = field.neuronSeeds.length;
    expect(neurons).toBe(field.neuronsPerCluster.reduce((a, b) => a + b, 0));
    expect(neurons).toBeGreaterThan(7000);
    expect(field.neuronPositions.length).toBe(3 * neurons);
    // dendrites of the outer neurons plus 64 bundles of 6 segments, two vertices each
    const segments = field.fibrePositions.length / 6;
    expect(segments).toBeGreaterThan(64 * 6 + 2000);
    expect(field.fibreColors.length).toBe(field.fibrePositions.length);
    for (const s of field.neuronSeeds) expect(s >= 0 && s < 1).toBe(true);
  });
});
