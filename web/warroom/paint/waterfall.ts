// "数据瀑布 · WATERFALL": every working node is a falling streak of light that
// splashes at the bottom; idle nodes wait as dots.
import { cut } from "../modes";
import type { Painter } from "./frame";
import { NodeLayer, additive, circle, dust, glow, glowOff, gradientStroke, header, normal, withAlpha } from "./kit";
import { waterfallColumnX, waterfallIdleY, waterfallY } from "./layout";

export const paintWaterfall: Painter = (frame) => {
  const { ctx, W, H, time, snapshot, store, color, field } = frame;
  ctx.fillStyle = "rgba(4,7,15,.2)";
  ctx.fillRect(0, 0, W, H);
  dust(frame);
  const splashes = (store.splashes ??= []);
  const count = snapshot.nodes.length;
  const bottom = field.y + field.height;
  const layer = new NodeLayer(ctx, field);

  snapshot.nodes.forEach((node, i) => {
    const x = waterfallColumnX(i, field, count);
    const colour = color(node);
    const label = cut(node.label, 6);
    if (node.state === "idle") {
      layer.dot(x, waterfallIdleY(i, field), 4, colour, label, false);
      return;
    }
    const y = waterfallY(i, time, field);
    additive(ctx);
    gradientStroke(ctx, { x, y: Math.max(field.y, y - 80) }, { x, y }, [`${colour}00`, colour], 2.4);
    glow(ctx, colour, 8);
    ctx.fillStyle = "rgba(255,255,255,0.9)";
    circle(ctx, x, y, 2.6);
    ctx.fill();
    glowOff(ctx);
    normal(ctx);
    if (y > bottom - 6 && Math.random() < 0.4) splashes.push({ x, y: bottom - 8, t: 0, colour });
    layer.dot(x, Math.max(field.y + 4, y - 90), 3.5, colour, label, true);
  });

  additive(ctx);
  ctx.lineWidth = 1.6;
  for (let k = splashes.length - 1; k >= 0; k--) {
    const splash = splashes[k];
    splash.t += 0.03;
    if (splash.t >= 1) {
      splashes.splice(k, 1);
      continue;
    }
    const rx = 6 + 26 * splash.t;
    ctx.strokeStyle = withAlpha(splash.colour, 1 - splash.t);
    ctx.beginPath();
    ctx.ellipse(splash.x, splash.y, rx, 0.36 * rx, 0, Math.PI, 2 * Math.PI);
    ctx.stroke();
  }
  normal(ctx);
  const painted = layer.finish();
  header(frame, "数据瀑布 · WATERFALL");
  return painted;
};
