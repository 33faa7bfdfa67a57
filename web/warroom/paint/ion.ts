// "离子回路 · ION": six decision columns with ions running down their rails;
// working nodes pulse and arc to the next column.
import { cut } from "../modes";
import { warRandom } from "../random";
import type { Painter } from "./frame";
import { NodeLayer, TITLE_FONT, additive, backdrop, circle, drawPulses, dust, fadingOutline, glow, glowOff, gradientStroke, header, normal, spawnPulse } from "./kit";
import { ION_COLUMNS, ionBottom, ionColumn, ionColumnX, ionSpot, ionTop } from "./layout";

const WORKING = new Set(["running", "waiting"]);

export const paintIon: Painter = (frame) => {
  const { ctx, time, snapshot, store, color, field } = frame;
  backdrop(frame);
  dust(frame);
  const top = ionTop(field);
  const bottom = ionBottom(field);

  ION_COLUMNS.forEach((name, c) => {
    const x = ionColumnX(c, field);
    gradientStroke(ctx, { x, y: top }, { x, y: bottom }, ["rgba(88,166,255,0.02)", "rgba(88,166,255,0.22)", "rgba(88,166,255,0.02)"], 2);
    glow(ctx, "#58a6ff", 6);
    ctx.strokeStyle = "rgba(120,180,255,.14)";
    ctx.lineWidth = 1;
    ctx.stroke();
    glowOff(ctx);
    ctx.font = TITLE_FONT;
    ctx.textAlign = "center";
    ctx.fillStyle = "#8fb3e8";
    ctx.fillText(name, x, top - 12);
  });
  header(frame, "离子回路 · ION", 22);

  store.ions ??= ION_COLUMNS.flatMap((_, column) => Array.from({ length: 7 }, (_, p) => ({ column, offset: p / 7 + 0.05 * warRandom(), speed: 0.16 + 0.12 * warRandom() })));
  additive(ctx);
  for (const ion of store.ions) {
    const x = ionColumnX(ion.column, field);
    const y = top + ((ion.offset + time * ion.speed) % 1) * (bottom - top);
    gradientStroke(ctx, { x, y: Math.max(top, y - 26) }, { x, y }, ["rgba(88,166,255,0)", "rgba(120,200,255,.9)"], 2);
    ctx.fillStyle = "#9fd4ff";
    circle(ctx, x, y, 1.8);
    ctx.fill();
  }
  normal(ctx);

  // each column's nodes spread evenly down its rail, in the snapshot's order
  const columns = snapshot.nodes.map((node) => ionColumn(node.kind));
  const inColumn = ION_COLUMNS.map((_, c) => columns.filter((k) => k === c).length);
  const seen = ION_COLUMNS.map(() => 0);
  const layer = new NodeLayer(ctx, field);
  for (const [c, name] of ION_COLUMNS.entries()) {
    const width = 12 * name.length;
    layer.avoid({ x: ionColumnX(c, field) - width / 2, y: top - 24, width, height: 14 });
  }
  snapshot.nodes.forEach((node, index) => {
    const column = columns[index];
    const { x, y } = ionSpot(seen[column]++, inColumn[column], column, field);
    const colour = color(node);
    const working = WORKING.has(node.state);
    if (working) {
      const A = (1.4 * time + 0.3 * index) % 1;
      fadingOutline(ctx, colour, 1 - A, 1.6, () => circle(ctx, x, y, 4 + 18 * A));
      if (column < ION_COLUMNS.length - 1) {
        const nx = ionColumnX(column + 1, field);
        ctx.strokeStyle = `${colour}66`;
        ctx.lineWidth = 1.2;
        glow(ctx, colour, 8);
        ctx.beginPath();
        ctx.moveTo(x, y);
        ctx.lineTo((x + nx) / 2, y + (Math.random() - 0.5) * 5);
        ctx.lineTo(nx, y + (Math.random() - 0.5) * 2);
        ctx.stroke();
        glowOff(ctx);
        spawnPulse(store, { x, y }, { x: nx, y }, colour, 0.5);
      }
    }
    layer.dot(x, y, 5, colour, cut(node.label, 8), working);
  });
  drawPulses(ctx, store);
  return layer.finish();
};
