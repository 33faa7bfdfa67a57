import { describe, expect, it } from "vitest";
import { DynamicAttribute } from "./buffers";

const ranges = (a: DynamicAttribute) => a.updateRanges.map((r) => [r.start, r.count]);

describe("fixed-capacity attribute uploads", () => {
  it("uploads the blocks that changed, not the span between them", () => {
    const a = new DynamicAttribute(1000, 3, 100);
    a.touch(5);
    a.touch(950, 2);
    a.flush();
    expect(ranges(a)).toEqual([
      [0, 300],
      [2700, 300],
    ]);
    expect(a.version).toBe(1);
  });

  it("covers every block of a long change, cuts the last block at the capacity, and forgets after a flush", () => {
    const a = new DynamicAttribute(250, 1, 100);
    a.touch(90, 150);
    a.flush();
    expect(ranges(a)).toEqual([
      [0, 100],
      [100, 100],
      [200, 50],
    ]);
    a.clearUpdateRanges();
    a.flush();
    expect(ranges(a)).toEqual([]);
    expect(a.version).toBe(1);
  });
});
