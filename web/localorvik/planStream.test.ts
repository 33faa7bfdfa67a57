// The plan reply's blocks as the agent sends them, cut at every place a
// network chunk may end: each frame is handed on once, when complete.
import { describe, expect, it } from "vitest";
import { blockFrame, readPlanStream, type PlanFrame } from "./planStream";

function streamOf(chunks: Uint8Array[]): ReadableStream<Uint8Array> {
  return new ReadableStream({
    start(out) {
      for (const c of chunks) out.enqueue(c);
      out.close();
    },
  });
}

async function framesOf(chunks: Uint8Array[]): Promise<PlanFrame[]> {
  const frames: PlanFrame[] = [];
  await readPlanStream(streamOf(chunks), (f) => frames.push(f));
  return frames;
}

const bytes = (s: string) => new TextEncoder().encode(s);
const STREAM =
  'data: {"type":"tree","nodes":[{"node_id":"d1","level":"department","parent":"__orvik__","title":"文档部"}]}\n\n' +
  'event: x\ndata: {"type":"orvik_start","status":"拆解完成"}\n\n' +
  ": comment only\n\n" +
  'data: {"type":"event","method":"tool.started","namespace":"d1/g/step-1","data":{"verb":"写总结"}}\n\n' +
  'data: {"type":"done"}\n\n';
const EXPECTED = ["tree", "orvik_start", "event", "done"];

describe("blocks across chunk boundaries", () => {
  it("gives the same frames wherever the bytes are cut in two", async () => {
    const all = bytes(STREAM);
    for (let cut = 0; cut <= all.length; cut++) {
      const frames = await framesOf([all.slice(0, cut), all.slice(cut)]);
      expect(
        frames.map((f) => f.type),
        `cut at byte ${cut}`,
      ).toEqual(EXPECTED);
    }
  });

  it("decodes a character whose bytes arrive one chunk at a time", async () => {
    const all = bytes(STREAM);
    const frames = await framesOf(Array.from(all, (b) => Uint8Array.of(b)));
    expect(frames.map((f) => f.type)).toEqual(EXPECTED);
    expect(frames[1].status).toBe("拆解完成");
    expect((frames[2].data as { verb: string }).verb).toBe("写总结");
  });

  it("drops a last block that no blank line closes", async () => {
    const frames = await framesOf([bytes('data: {"type":"tree"}\n\ndata: {"type":"done"}\n')]);
    expect(frames.map((f) => f.type)).toEqual(["tree"]);
  });
});

describe("one block", () => {
  it.each([
    { name: "data line after other lines", block: 'id: 7\nevent: e\ndata: {"type":"done"}', type: "done" },
    { name: "two data lines: the first", block: 'data: {"type":"tree"}\ndata: {"type":"done"}', type: "tree" },
    { name: "no data line", block: "event: ping", type: undefined },
    { name: "data without the blank", block: 'data:{"type":"done"}', type: undefined },
    { name: "JSON that does not parse", block: "data: {oops", type: undefined },
    { name: "JSON that is no object", block: "data: [1,2]", type: undefined },
  ])("$name", ({ block, type }) => {
    expect(blockFrame(block)?.type).toBe(type);
  });
});
