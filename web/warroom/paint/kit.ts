// The painting routines every 2D painter uses: backdrop, dust, glow, node
// dots, flow pulses and the header line. Coordinates are CSS pixels.
import { warRandom } from "../random";
import type { FrameInput, PainterStore, XY } from "./frame";

export const LABEL_FONT = '11px "Microsoft YaHei",sans-serif';
export const TITLE_FONT = '600 12px "Microsoft YaHei",sans-serif';
export const TAU = Math.PI * 2;

/** "#rrggbb" with a numeric alpha as an rgba() colour. */
export function withAlpha(hex: string, alpha: number): string {
  const n = Number.parseInt(hex.slice(1, 7), 16);
  return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${Math.max(0, Math.min(1, alpha))})`;
}

export function backdrop({ ctx, W, H }: FrameInput): void {
  const gradient = ctx.createRadialGradient(W / 2, 0.42 * H, 0, W / 2, 0.42 * H, 0.75 * Math.max(W, H));
  gradient.addColorStop(0, "#0a1226");
  gradient.addColorStop(0.55, "#060a16");
  gradient.addColorStop(1, "#03050c");
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, W, H);
}

export function dust({ ctx, W, H, time, store }: FrameInput): void {
  store.dust ??= Array.from({ length: 110 }, () => ({
    x: warRandom(),
    y: warRandom(),
    radius: 0.5 + 1.3 * warRandom(),
    phase: TAU * warRandom(),
    speed: 0.3 + 1.2 * warRandom(),
    layer: warRandom() > 0.5 ? (1 as const) : (2 as const),
  }));
  for (const p of store.dust) {
    const drift = time * (p.layer === 1 ? 0.004 : 0.009);
    const alpha = (p.layer === 1 ? 0.1 : 0.2) + 0.28 * Math.abs(Math.sin(p.phase + time * p.speed));
    ctx.fillStyle = `rgba(160,190,255,${alpha})`;
    ctx.beginPath();
    ctx.arc(((p.x + drift) % 1) * W, p.y * H, p.radius, 0, TAU);
    ctx.fill();
  }
}

export function glow(ctx: CanvasRenderingContext2D, colour: string, blur = 14): void {
  ctx.shadowColor = colour;
  ctx.shadowBlur = blur;
}

export function glowOff(ctx: CanvasRenderingContext2D): void {
  ctx.shadowBlur = 0;
  ctx.shadowColor = "transparent";
}

export function additive(ctx: CanvasRenderingContext2D): void {
  ctx.globalCompositeOperation = "lighter";
}

export function normal(ctx: CanvasRenderingContext2D): void {
  ctx.globalCompositeOperation = "source-over";
}

export function circle(ctx: CanvasRenderingContext2D, x: number, y: number, r: number): void {
  ctx.beginPath();
  ctx.arc(x, y, Math.max(0, r), 0, TAU);
}

/** A straight stroke whose colour runs evenly through `stops`. */
export function gradientStroke(ctx: CanvasRenderingContext2D, from: XY, to: XY, stops: readonly string[], width: number): void {
  const gradient = ctx.createLinearGradient(from.x, from.y, to.x, to.y);
  stops.forEach((colour, i) => gradient.addColorStop(i / (stops.length - 1), colour));
  ctx.strokeStyle = gradient;
  ctx.lineWidth = width;
  ctx.beginPath();
  ctx.moveTo(from.x, from.y);
  ctx.lineTo(to.x, to.y);
  ctx.stroke();
}

/** An additive outline of the path `trace` draws, in `colour` at `alpha`: the rings that grow and fade. */
export function fadingOutline(ctx: CanvasRenderingContext2D, colour: string, alpha: number, width: number, trace: () => void): void {
  additive(ctx);
  ctx.strokeStyle = withAlpha(colour, alpha);
  ctx.lineWidth = width;
  trace();
  ctx.stroke();
  normal(ctx);
}

export function nodeDot(ctx: CanvasRenderingContext2D, x: number, y: number, r: number, colour: string, label?: string, halo = false): void {
  if (halo) {
    const gradient = ctx.createRadialGradient(x, y, 0.4 * r, x, y, 3.4 * r);
    gradient.addColorStop(0, `${colour}aa`);
    gradient.addColorStop(1, `${colour}00`);
    ctx.fillStyle = gradient;
    circle(ctx, x, y, 3.4 * r);
    ctx.fill();
  }
  glow(ctx, colour, 10);
  ctx.fillStyle = colour;
  circle(ctx, x, y, r);
  ctx.fill();
  glowOff(ctx);
  ctx.fillStyle = "rgba(255,255,255,.5)";
  circle(ctx, x - 0.3 * r, y - 0.3 * r, 0.38 * r);
  ctx.fill();
  if (label) {
    ctx.font = LABEL_FONT;
    ctx.textAlign = "center";
    ctx.textBaseline = "alphabetic";
    ctx.fillStyle = "#c9d4e0";
    ctx.fillText(label, x, y + r + 14);
  }
}

/** With probability `p` (the ordinary random source decides), a pulse from `from` to `to`. */
export function spawnPulse(store: PainterStore, from: XY, to: XY, colour: string, p = 0.4): void {
  if (Math.random() >= p) return;
  (store.pulses ??= []).push({ from, to, t: 0, speed: 0.01 + 0.01 * Math.random(), colour });
}

const along = (a: XY, b: XY, t: number) => ({ x: a.x + (b.x - a.x) * t, y: a.y + (b.y - a.y) * t });

export function drawPulses(ctx: CanvasRenderingContext2D, store: PainterStore): void {
  const pulses = store.pulses;
  if (!pulses) return;
  additive(ctx);
  for (let i = pulses.length - 1; i >= 0; i--) {
    const pulse = pulses[i];
    pulse.t += pulse.speed;
    if (pulse.t >= 1) {
      pulses.splice(i, 1);
      continue;
    }
    const tail = along(pulse.from, pulse.to, Math.max(0, pulse.t - 0.06));
    const head = along(pulse.from, pulse.to, pulse.t);
    gradientStroke(ctx, tail, head, [`${pulse.colour}00`, pulse.colour], 2);
    ctx.fillStyle = withAlpha(pulse.colour, Math.sin(Math.PI * pulse.t));
    circle(ctx, head.x, head.y, 2.4);
    ctx.fill();
  }
  normal(ctx);
}

export function header({ ctx, W, snapshot }: FrameInput, title: string, y = 24): void {
  const total = snapshot.nodes.length;
  const active = snapshot.nodes.filter((n) => n.state !== "idle").length;
  ctx.font = TITLE_FONT;
  ctx.textBaseline = "alphabetic";
  ctx.textAlign = "left";
  ctx.fillStyle = "rgba(140,165,210,.85)";
  ctx.fillText(`◤ ${title}`, 14, y);
  ctx.textAlign = "right";
  ctx.fillStyle = active > 0 ? "#59e8ff" : "#8b98a9";
  ctx.fillText(`活动 ${active} / ${total}`, W - 14, y);
}
