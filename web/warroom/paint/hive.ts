// "蜂巢网格 · HIVE": a honeycomb over the whole canvas; working cells breathe
// and hand flow pulses on to the next working cell.
import { cut } from "../modes";
import type { Painter, XY } from "./frame";
import { NodeLayer, backdrop, drawPulses, dust, fadingOutline, glow, glowOff, header, spawnPulse, withAlpha } from "./kit";
import { HIVE_CELL, hiveBlock, hiveCellCentre, hiveColumns, hiveNodeCell } from "./layout";

function hexagon(ctx: CanvasRenderingContext2D, x: number, y: number, r: number): void {
  ctx.beginPath();
  for (let k = 0; k < 6; k++) {
    const a = (k * Math.PI) / 3;
    const px = x + Math.cos(a) * r;
    const py = y + Math.sin(a) * r;
    if (k === 0) ctx.moveTo(px, py);
    else ctx.lineTo(px, py);
  }
  ctx.closePath();
}

export const paintHive: Painter = (frame) => {
  const { ctx, W, H, time, snapshot, store, color, field } = frame;
  const s = HIVE_CELL;
  backdrop(frame);
  const block = hiveBlock(snapshot.nodes.length, field, s);
  const u = hiveColumns(W, s);
  const rows = Math.ceil(H / (1.5 * s)) + 1;
  ctx.strokeStyle = "rgba(70,110,160,.13)";
  ctx.lineWidth = 1;
  for (let row = -1; row < rows; row++) {
    for (let column = 0; column <= u; column++) {
      const { x, y } = hiveCellCentre(row, column, s, block.dy);
      hexagon(ctx, x, y, 0.86 * s);
      ctx.stroke();
    }
  }
  dust(frame);

  const senders: { at: XY; colour: string }[] = [];
  const layer = new NodeLayer(ctx, field);
  snapshot.nodes.forEach((node, i) => {
    const { x, y } = hiveNodeCell(i, block, s);
    // a node whose cell falls out of the field is not drawn
    if (y + 0.86 * s > field.y + field.height || x + 0.86 * s > field.x + field.width) return;
    const colour = color(node);
    const active = node.state !== "idle";
    if (active) {
      const b = 0.5 + 0.5 * Math.sin(2 * time + 1.3 * i);
      ctx.fillStyle = withAlpha(colour, 0.1 + 0.22 * b);
      hexagon(ctx, x, y, 0.86 * s);
      ctx.fill();
      ctx.strokeStyle = colour;
      ctx.lineWidth = 1.8;
      glow(ctx, colour, 8);
      ctx.stroke();
      glowOff(ctx);
      const A = (1.3 * time + 0.7 * i) % 1;
      fadingOutline(ctx, colour, 1 - A, 1.2, () => hexagon(ctx, x, y, s * (0.9 + 0.5 * A)));
      senders.push({ at: { x, y }, colour });
    } else {
      ctx.strokeStyle = `${colour}55`;
      ctx.lineWidth = 1.2;
      hexagon(ctx, x, y, 0.86 * s);
      ctx.stroke();
    }
    layer.dot(x, y, 4, colour, cut(node.label, 6), active);
  });
  for (let k = 0; k + 1 < senders.length; k++) spawnPulse(store, senders[k].at, senders[k + 1].at, senders[k].colour, 0.3);
  drawPulses(ctx, store);
  const painted = layer.finish();
  header(frame, "蜂巢网格 · HIVE");
  return painted;
};
