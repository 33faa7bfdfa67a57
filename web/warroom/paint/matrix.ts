// "矩阵雨 · MATRIX": falling glyph columns that leave fading trails; a drop
// tied to a node takes its state colour, and the nodes stand along the bottom.
import { cut } from "../modes";
import { warRandom } from "../random";
import type { Painter } from "./frame";
import { NodeLayer, glow, glowOff, header, withAlpha } from "./kit";
import { matrixColumns, matrixNode } from "./layout";

export const MATRIX_GLYPHS = [..."01ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﬀﬆ"];

export const paintMatrix: Painter = (frame) => {
  const { ctx, W, H, time, snapshot, store, color, field } = frame;
  const nodes = snapshot.nodes;
  ctx.fillStyle = "rgba(3,5,11,.32)";
  ctx.fillRect(0, 0, W, H);

  store.rains ??= Array.from({ length: matrixColumns(nodes.length) }, () => ({
    y: H * warRandom(),
    speed: 2.2 + 3.4 * warRandom(),
    length: 6 + Math.floor(10 * warRandom()),
  }));
  const width = W / store.rains.length;
  ctx.font = "12px monospace";
  ctx.textAlign = "center";
  ctx.textBaseline = "alphabetic";
  store.rains.forEach((drop, i) => {
    drop.y += 1.6 * drop.speed;
    if (drop.y > H + 120) drop.y -= H + 120;
    const node = nodes[i];
    const colour = node ? color(node) : "#3fb950";
    const x = (i + 0.5) * width;
    for (let g = 0; g < drop.length; g++) {
      const y = drop.y - 15 * g;
      if (y < 0 || y > H) continue;
      if (g === 0) {
        glow(ctx, colour, 10);
        ctx.fillStyle = "#eafff2";
        ctx.fillText(MATRIX_GLYPHS[Math.floor(Math.random() * MATRIX_GLYPHS.length)], x, y);
        glowOff(ctx);
      } else {
        ctx.fillStyle = withAlpha(colour, Math.max(0, 0.85 - (0.9 * g) / drop.length));
        ctx.fillText(MATRIX_GLYPHS[(31 * i + 17 * g + Math.floor(2 * time)) % MATRIX_GLYPHS.length], x, y);
      }
    }
  });

  const layer = new NodeLayer(ctx, field);
  nodes.forEach((node, i) => {
    const { x, y } = matrixNode(i, nodes.length, field);
    layer.dot(x, y, 4.5, color(node), cut(node.label, 6), node.state !== "idle");
  });
  const painted = layer.finish();
  header(frame, "矩阵雨 · MATRIX");
  return painted;
};
