// "雷达扫描 · RADAR": range rings, a sweep with its afterglow, and the active
// nodes as echoes around the centre.
import { cut } from "../modes";
import type { Painter } from "./frame";
import { NodeLayer, TAU, additive, backdrop, circle, dust, fadingOutline, glow, glowOff, header, normal } from "./kit";
import { radarCentre, radarPlace, radarRadius } from "./layout";

export const paintRadar: Painter = (frame) => {
  const { ctx, time, snapshot, color, field } = frame;
  backdrop(frame);
  dust(frame);
  const { x: cx, y: cy } = radarCentre(field);
  const R = radarRadius(field);

  additive(ctx);
  for (let k = 1; k <= 4; k++) {
    const outer = k === 4;
    ctx.strokeStyle = `rgba(88,166,255,${outer ? 0.24 : 0.1})`;
    ctx.lineWidth = outer ? 1.6 : 1;
    circle(ctx, cx, cy, (R * k) / 4);
    ctx.stroke();
  }
  ctx.lineWidth = 1.6;
  ctx.strokeStyle = "rgba(88,166,255,.12)";
  ctx.beginPath();
  ctx.moveTo(cx - R, cy);
  ctx.lineTo(cx + R, cy);
  ctx.moveTo(cx, cy - R);
  ctx.lineTo(cx, cy + R);
  ctx.stroke();
  ctx.strokeStyle = "rgba(140,180,240,.4)";
  ctx.beginPath();
  for (let k = 0; k < 12; k++) {
    const a = (k * Math.PI) / 6;
    ctx.moveTo(cx + Math.cos(a) * (R - 8), cy + Math.sin(a) * (R - 8));
    ctx.lineTo(cx + Math.cos(a) * R, cy + Math.sin(a) * R);
  }
  ctx.stroke();

  const sweep = (1.1 * time) % TAU;
  for (let k = 0; k < 44; k++) {
    const a = sweep - 0.02 * k;
    ctx.strokeStyle = `rgba(89,232,255,${0.5 * Math.exp(-0.11 * k)})`;
    ctx.beginPath();
    ctx.moveTo(cx, cy);
    ctx.lineTo(cx + Math.cos(a) * R, cy + Math.sin(a) * R);
    ctx.stroke();
  }
  ctx.strokeStyle = "#bdf3ff";
  ctx.lineWidth = 2;
  glow(ctx, "#59e8ff", 12);
  ctx.beginPath();
  ctx.moveTo(cx, cy);
  ctx.lineTo(cx + Math.cos(sweep) * R, cy + Math.sin(sweep) * R);
  ctx.stroke();
  glowOff(ctx);
  normal(ctx);

  const layer = new NodeLayer(ctx, field);
  snapshot.nodes.forEach((node, i) => {
    if (node.state === "idle") return;
    const { angle, radius } = radarPlace(i, time, R);
    const x = cx + Math.cos(angle) * radius;
    const y = cy + Math.sin(angle) * radius;
    const colour = color(node);
    const phase = (1.6 * time + i) % 1;
    fadingOutline(ctx, colour, 1 - phase, 1.4, () => circle(ctx, x, y, 5 + 16 * phase));
    layer.dot(x, y, 4.5, colour, cut(node.label, 6), true);
  });
  layer.dot(cx, cy, 9, "#58a6ff", "Tessarin", true);
  const painted = layer.finish();
  header(frame, "雷达扫描 · RADAR");
  return painted;
};
