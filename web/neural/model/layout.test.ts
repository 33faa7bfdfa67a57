import { describe, expect, it } from "vitest";
import { HEMISPHERE_HALF_GAP, REGION_SECTORS, SHELL_RADIUS, edgeCurve, hashId, hslToRgb, nodeColor, nodePosition, shellRadiusFactor, smoothMix, gaussBump } from "./layout";
import { EVENT_HUES, KIND_REGION, NODE_KINDS, REGIONS, pulseHue } from "../../lib/neural-graph/vocabulary";

// Reference FNV-1a in BigInt arithmetic, free of 32-bit multiply pitfalls.
function referenceHash(text: string): number {
  let h = 2166136261n;
  for (let i = 0; i < text.length; i++) {
    h ^= BigInt(text.charCodeAt(i));
    h = (h * 16777619n) % 2n ** 32n;
  }
  return Number(h);
}

describe("hashId", () => {
  it.each([
    ["", 2166136261],
    ["abc", 440920331],
    ["节点", 3675744052],
  ])("hash of %j is %d", (text, expected) => {
    expect(hashId(text)).toBe(expected);
  });

  it("works on UTF-16 code units, including surrogate pairs and long ids", () => {
    for (const text of ["😀", "agent:团队-7#side", "x".repeat(5000), "tool:ocr@0.3.2#depth"]) {
      expect(hashId(text)).toBe(referenceHash(text));
    }
  });
});

describe("pulseHue", () => {
  it.each([
    ["act_failed", "execute", 351],
    ["not_in_table", "execute", 210],
    [null, "verify", 228],
    [null, "other", 160],
    ["retry", "publish", 38],
    [undefined, "dispatch", 43],
  ])("signal %s with pulse %s has hue %d", (signalKind, pulseKind, hue) => {
    expect(pulseHue(signalKind, pulseKind)).toBe(hue);
  });

  it("has one row per kind of the shared table", () => {
    expect(Object.keys(EVENT_HUES)).toHaveLength(36);
    expect(pulseHue("toString", "execute")).toBe(210);
  });
});

describe("colour helpers", () => {
  it.each([
    [0, 1, 0.5, [1, 0, 0]],
    [1 / 3, 1, 0.5, [0, 1, 0]],
    [2 / 3, 1, 0.5, [0, 0, 1]],
    [0, 0, 0.5, [0.5, 0.5, 0.5]],
    [0.5, 1, 0.25, [0, 0.5, 0.5]],
  ])("hslToRgb(%d, %d, %d)", (h, s, l, rgb) => {
    hslToRgb(h, s, l).forEach((c, i) => expect(c).toBeCloseTo(rgb[i], 9));
  });

  it.each([
    [0, 10, -1, 0],
    [0, 10, 0.5, 5],
    [0, 10, 2, 10],
    [2, 4, 0.25, 2 + 2 * 0.15625],
  ])("smoothMix(%d, %d, %d) = %d", (a, b, t, expected) => {
    expect(smoothMix(a, b, t)).toBeCloseTo(expected, 12);
  });

  it("gaussBump peaks at its centre and falls to 1/e one width away", () => {
    expect(gaussBump(0.3, 0.3, 0.2, 2)).toBe(2);
    expect(gaussBump(0.5, 0.3, 0.2, 2)).toBeCloseTo(2 / Math.E, 12);
  });

  function toHsl([r, g, b]: readonly number[]) {
    const max = Math.max(r, g, b);
    const min = Math.min(r, g, b);
    const l = (max + min) / 2;
    const d = max - min;
    const s = d === 0 ? 0 : d / (1 - Math.abs(2 * l - 1));
    let h = 0;
    if (d !== 0) {
      if (max === r) h = ((g - b) / d) % 6;
      else if (max === g) h = (b - r) / d + 2;
      else h = (r - g) / d + 4;
    }
    return { h: (h * 60 + 360) % 360, s, l };
  }

  it("nodeColor keeps the region hue and varies lightness and saturation within their bands", () => {
    for (let i = 0; i < 2000; i++) {
      const kind = NODE_KINDS[i % NODE_KINDS.length];
      const { h, s, l } = toHsl(nodeColor(kind, `node-${i}`));
      const hue = REGIONS[KIND_REGION[kind]].hue;
      expect(Math.min(Math.abs(h - hue), 360 - Math.abs(h - hue))).toBeLessThan(1e-6 + 1e-3);
      expect(l).toBeGreaterThanOrEqual(0.62 - 0.072 - 1e-9);
      expect(l).toBeLessThanOrEqual(0.62 + 0.072 + 1e-9);
      expect(s).toBeGreaterThanOrEqual(0.72 - 0.075 - 1e-9);
      expect(s).toBeLessThanOrEqual(0.72 + 0.075 + 1e-9);
    }
  });

  it("nodeColor of an unknown kind takes the task region's hue", () => {
    expect(nodeColor("spaceship", "n-1")).toEqual(nodeColor("task", "n-1"));
  });
});

describe("shellRadiusFactor", () => {
  it("never falls below 0.45 of the ellipsoid base", () => {
    for (let i = 0; i < 5000; i++) {
      const y = -1 + (2 * (i + 0.5)) / 5000;
      const a = i * 2.399963;
      const c = Math.sqrt(1 - y * y);
      const [x, z] = [Math.cos(a) * c, Math.sin(a) * c];
      const base = 1 / Math.sqrt((x * x) / 0.5476 + (y * y) / 0.6084 + z * z);
      expect(shellRadiusFactor(x, y, z)).toBeGreaterThanOrEqual(0.45 * base - 1e-12);
    }
  });

  // Values from a separate transcription of the shell formula.
  it.each([
    [0, 1, 0, 0.6608673892837097],
    [1, 0, 0, 0.7514488231676973],
    [0, 0, -1, 0.8722855552445478],
    [0, -0.6, -0.8, 0.8120720759177049],
    [0.6, -0.08, 0.8, 0.9217233355733416],
  ])("factor in direction (%d, %d, %d) is %d", (x, y, z, expected) => {
    expect(shellRadiusFactor(x, y, z)).toBeCloseTo(expected, 12);
  });

  it("carves a groove along the middle plane", () => {
    const onPlane = shellRadiusFactor(0, 0.6, 0.8);
    const off = shellRadiusFactor(0.3, 0.6, Math.sqrt(1 - 0.09 - 0.36));
    const base = (x: number, y: number, z: number) => 1 / Math.sqrt((x * x) / 0.5476 + (y * y) / 0.6084 + z * z);
    // Relative to the base ellipsoid the middle plane sits deeper than the flank.
    expect(onPlane / base(0, 0.6, 0.8)).toBeLessThan(off / base(0.3, 0.6, Math.sqrt(1 - 0.09 - 0.36)));
  });
});

describe("nodePosition", () => {
  const IDS = Array.from({ length: 10000 }, (_, i) => `node:${i}-${(i * 7919) % 10007}`);

  // Azimuth of a direction folded onto [0, π], as |sin az| folds it.
  const foldedRange = (az0: number, az1: number): [number, number] => {
    const fold = (a: number) => Math.abs(Math.atan2(Math.sin(a), Math.cos(a)));
    if (az0 < 0 && az1 > 0) return [0, Math.max(fold(az0), fold(az1))];
    if (az0 < Math.PI && az1 > Math.PI) return [Math.min(fold(az0), fold(az1)), Math.PI];
    return [Math.min(fold(az0), fold(az1)), Math.max(fold(az0), fold(az1))];
  };

  it("keeps every non-core node inside its region, off the midline gap and inside the shell", () => {
    const kinds = NODE_KINDS.filter((k) => k !== "commander");
    const problems: string[] = [];
    let outer = 0;
    let right = 0;
    for (let i = 0; i < IDS.length; i++) {
      const kind = kinds[i % kinds.length];
      const p = nodePosition({ id: IDS[i], kind });
      const region = KIND_REGION[kind];
      const dx = Math.abs(p.x) - HEMISPHERE_HALF_GAP;
      const dist = Math.hypot(dx, p.y, p.z);
      const [ux, uy, uz] = [dx / dist, p.y / dist, p.z / dist];
      const shell = SHELL_RADIUS * shellRadiusFactor(ux, uy, uz);
      const sector = REGION_SECTORS[region as keyof typeof REGION_SECTORS];
      // The x clamp can lift a direction's length to at most √(1 + 0.08²).
      const elOk = uy >= Math.min(sector.el0, sector.el0 / 1.0032) - 1e-9 && uy <= Math.max(sector.el1, sector.el1 / 1.0032) + 1e-9;
      const [lo, hi] = foldedRange(sector.az0, sector.az1);
      const theta = Math.atan2(ux, uz);
      const azOk = Math.hypot(ux, uz) <= 0.3 || (theta >= lo - 1e-9 && theta <= hi + 1e-9);
      const checks: [string, boolean][] = [
        ["region", p.region === region],
        ["off the gap", Math.abs(p.x) > HEMISPHERE_HALF_GAP],
        ["inside 0.98 of the shell", dist <= 0.98 * shell + 1e-9],
        ["outside 0.3 of the shell", dist >= 0.3 * shell - 1e-9],
        ["depth matches distance", Math.abs(p.depth * shell - dist) < 1e-6],
        ["elevation in sector", elOk],
        ["azimuth in sector", azOk],
      ];
      for (const [what, ok] of checks) if (!ok) problems.push(`${IDS[i]} (${kind}): ${what}`);
      if (p.depth >= 0.72) outer += 1;
      if (p.x > 0) right += 1;
    }
    expect(problems).toEqual([]);
    // The hashes spread nodes: about 55 % in the outer band, half on each side.
    expect(outer / IDS.length).toBeGreaterThan(0.52);
    expect(outer / IDS.length).toBeLessThan(0.58);
    expect(right / IDS.length).toBeGreaterThan(0.47);
    expect(right / IDS.length).toBeLessThan(0.53);
  });

  it("keeps commander nodes in the small core cluster on the middle plane", () => {
    const problems: string[] = [];
    let positive = 0;
    for (const id of IDS) {
      const p = nodePosition({ id, kind: "commander" });
      const ax = Math.abs(p.x);
      const ok = p.region === "core" && p.depth === 0.3 && ax >= 2.25 && ax < 4.75 && p.y >= 4 && p.y < 11 && p.z >= -7 && p.z < 7;
      if (!ok) problems.push(`${id}: ${JSON.stringify(p)}`);
      if (p.x > 0) positive += 1;
    }
    expect(problems).toEqual([]);
    expect(positive).toBeGreaterThan(4000);
    expect(positive).toBeLessThan(6000);
  });

  // Values from a separate transcription of the placement steps.
  it.each([
    ["agent:alpha", "agent", [-23.510578460523828, -49.54799604452462, -32.63554442766892, 0.8297377290442145, 2.625647047067053]],
    ["knowledge:kb", "knowledge", [-20.25509483408765, 51.665171616218, 25.997304486571657, 0.7543432324645475, 0.5306535425202359]],
    ["task:demo:run-701", "task", [19.47179547600188, -11.146994657296018, -27.678176196446554, 0.40848472735751634, 2.6598251846153707]],
    ["commander:cmdcenter", "commander", [-2.7289368104312937, 7.538849646821393, -3.8888888888888893, 0.3, 1.2036994921477442]],
  ])("places %s (%s)", (id, kind, [x, y, z, depth, phase]) => {
    const p = nodePosition({ id, kind });
    [p.x, p.y, p.z, p.depth, p.phase].forEach((v, i) => expect(v).toBeCloseTo([x, y, z, depth, phase][i], 9));
  });

  it("depends only on id and kind", () => {
    const a = nodePosition({ id: "agent:alpha", kind: "agent" });
    const b = nodePosition({ id: "agent:alpha", kind: "agent", label: "other", state: "failed" } as never);
    expect(b).toEqual(a);
    expect(nodePosition({ id: "agent:beta", kind: "agent" })).not.toEqual(a);
  });

  it("places a node of an unknown kind in the task sector", () => {
    const p = nodePosition({ id: "x-1", kind: "spaceship" });
    expect(p).toEqual(nodePosition({ id: "x-1", kind: "task" }));
    expect(p.region).toBe("task");
  });
});

describe("edgeCurve", () => {
  const A = [10, 20, 30] as const;
  const B = [-30, 40, 10] as const;

  it("returns segments + 1 points from A to B", () => {
    const curve = edgeCurve(A, B);
    expect(curve).toBeInstanceOf(Float32Array);
    expect(curve).toHaveLength(21);
    expect(Array.from(curve.slice(0, 3))).toEqual([...A]);
    expect(Array.from(curve.slice(18))).toEqual([...B]);
    expect(edgeCurve(A, B, 10)).toHaveLength(33);
  });

  it("bows the curve towards the centre through the scaled midpoint", () => {
    const curve = edgeCurve(A, B, 2);
    // At t = 0.5: A/4 + C/2 + B/4 with C = 0.42 × midpoint.
    const mid = [0, 1, 2].map((k) => (A[k] + B[k]) / 4 + (0.42 * (A[k] + B[k])) / 4);
    mid.forEach((v, k) => expect(curve[3 + k]).toBeCloseTo(v, 4));
  });

  it("moves the control point by the seed's offsets", () => {
    const seed = 12345;
    const plain = edgeCurve(A, B, 2);
    const seeded = edgeCurve(A, B, 2, seed);
    const offset = [Math.sin(0.11 * seed) * 7, Math.sin(0.07 * seed + 1.3) * 6, Math.sin(0.13 * seed + 2.7) * 7];
    offset.forEach((o, k) => expect(seeded[3 + k] - plain[3 + k]).toBeCloseTo(o / 2, 4));
    expect(Array.from(seeded.slice(0, 3))).toEqual([...A]);
  });
});
