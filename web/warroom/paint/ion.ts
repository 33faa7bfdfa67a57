// "离子回路 · ION": six decision columns with ions running down their rails;
// working nodes pulse and arc to the next column.
import { cut } from "../modes";
import { warRandom } from "../random";
import type { Painter } from "./frame";
import { TITLE_FONT, additive, backdrop, circle, drawPulses, dust, fadingOutline, glow, glowOff, gradientStroke, header, nodeDot, normal, spawnPulse } from "./kit";
import { ION_COLUMNS, ION_TOP, ionBottom, ionColumn, ionColumnX, ionRowY } from "./layout";

const WORKING = new Set(["running", "waiting"]);

export const paintIon: Painter = (frame) => {
  const { ctx, W, H, time, snapshot, store, color } = frame;
  backdrop(frame);
  dust(frame);
  const bottom = ionBottom(H);

  ION_COLUMNS.forEach((name, c) => {
    const x = ionColumnX(c, W);
    gradientStroke(ctx, { x, y: ION_TOP }, { x, y: bottom }, ["rgba(88,166,255,0.02)", "rgba(88,166,255,0.22)", "rgba(88,166,255,0.02)"], 2);
    glow(ctx, "#58a6ff", 6);
    ctx.strokeStyle = "rgba(120,180,255,.14)";
    ctx.lineWidth = 1;
    ctx.stroke();
    glowOff(ctx);
    ctx.font = TITLE_FONT;
    ctx.textAlign = "center";
    ctx.fillStyle = "#8fb3e8";
    ctx.fillText(name, x, ION_TOP - 12);
  });
  header(frame, "离子回路 · ION", 22);

  store.ions ??= ION_COLUMNS.flatMap((_, column) =>
    Array.from({ length: 7 }, (_, p) => ({ column, offset: p / 7 + 0.05 * warRandom(), speed: 0.16 + 0.12 * warRandom() })),
  );
  additive(ctx);
  for (const ion of store.ions) {
    const x = ionColumnX(ion.column, W);
    const y = ION_TOP + ((ion.offset + time * ion.speed) % 1) * (bottom - ION_TOP);
    gradientStroke(ctx, { x, y: Math.max(ION_TOP, y - 26) }, { x, y }, ["rgba(88,166,255,0)", "rgba(120,200,255,.9)"], 2);
    ctx.fillStyle = "#9fd4ff";
    circle(ctx, x, y, 1.8);
    ctx.fill();
  }
  normal(ctx);

  const slots = (store.slots ??= new Map());
  snapshot.nodes.forEach((node, index) => {
    const column = ionColumn(node.kind);
    if (!slots.has(node.id)) slots.set(node.id, Math.floor(7 * warRandom()));
    const x = ionColumnX(column, W);
    const y = ionRowY(slots.get(node.id) ?? 0, H);
    const colour = color(node);
    const working = WORKING.has(node.state);
    if (working) {
      const A = (1.4 * time + 0.3 * index) % 1;
      fadingOutline(ctx, colour, 1 - A, 1.6, () => circle(ctx, x, y, 4 + 18 * A));
      if (column < ION_COLUMNS.length - 1) {
        const nx = ionColumnX(column + 1, W);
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
    nodeDot(ctx, x, y, 5, colour, cut(node.label, 8), working);
  });
  drawPulses(ctx, store);
};
