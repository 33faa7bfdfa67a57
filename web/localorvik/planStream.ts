// The plan reply's blocks: text cut at each pair of line feeds, the first
// "data: " line of a block read as one JSON frame. Unlike a browser's event
// stream this takes only that one line, ignores every other field, and drops
// a last block that no blank line closes.

export type PlanFrame = Record<string, unknown> & { type?: unknown };

/** The frame of one block, or nothing for a block without a readable data line. */
export function blockFrame(block: string): PlanFrame | undefined {
  const line = block.split("\n").find((l) => l.startsWith("data: "));
  if (line === undefined) return undefined;
  try {
    const value: unknown = JSON.parse(line.slice("data: ".length));
    return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as PlanFrame) : undefined;
  } catch {
    return undefined;
  }
}

/** Cuts decoded text into blocks as it arrives; what follows the last pair of line feeds waits. */
export class BlockBuffer {
  private pending = "";

  /** The frames completed by this piece of text, in order. */
  push(text: string): PlanFrame[] {
    this.pending += text;
    const frames: PlanFrame[] = [];
    for (let end = this.pending.indexOf("\n\n"); end >= 0; end = this.pending.indexOf("\n\n")) {
      const frame = blockFrame(this.pending.slice(0, end));
      this.pending = this.pending.slice(end + 2);
      if (frame) frames.push(frame);
    }
    return frames;
  }
}

/**
 * Reads a body to its end, handing each frame on as its block completes;
 * bytes are decoded as UTF-8 across chunk boundaries.
 */
export async function readPlanStream(body: ReadableStream<Uint8Array>, onFrame: (frame: PlanFrame) => void): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  const blocks = new BlockBuffer();
  for (;;) {
    const { done, value } = await reader.read();
    const text = done ? decoder.decode() : decoder.decode(value, { stream: true });
    for (const frame of blocks.push(text)) onFrame(frame);
    if (done) return;
  }
}
