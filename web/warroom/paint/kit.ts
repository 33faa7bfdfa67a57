// The painting routines every 2D painter uses: backdrop, dust, glow, node
// dots and their labels, flow pulses and the header line. Coordinates are CSS pixels.
import { warRandom } from "../random";
import type { Dot, FrameInput, Painted, PainterStore, PlacedLabel, Rect, XY } from "./frame";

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

function nodeDot(ctx: CanvasRenderingContext2D, x: number, y: number, r: number, colour: string, halo: boolean): void {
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
}

/** The width of a label in LABEL_FONT, estimated alike in every engine: CJK 11 px, anything narrower 7 px. */
export function labelWidth(text: string): number {
  let width = 0;
  for (const ch of text) width += (ch.codePointAt(0) ?? 0) >= 0x2e80 ? 11 : 7;
  return width;
}

const LABEL_HEIGHT = 13;
const LABEL_ASCENT = 10;

/** A label where it is drawn: its box, alignment and baseline point. */
interface LabelSpot extends PlacedLabel {
  align: CanvasTextAlign;
  at: XY;
}

/** Labels keep this much clear space around them, so two never read as one. */
const LABEL_GAP = 4;
const overlaps = (a: Rect, b: Rect, gap = 0) => a.x < b.x + b.width + gap && b.x < a.x + a.width + gap && a.y < b.y + b.height + gap && b.y < a.y + a.height + gap;
const inside = (a: Rect, b: Rect) => a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
const dotBox = (d: Dot): Rect => ({ x: d.x - d.r, y: d.y - d.r, width: 2 * d.r, height: 2 * d.r });

/**
 * Where each dot's label goes: under its dot, else above, right or left of
 * it, wherever it stays inside the field clear of every dot and every label
 * already placed; a label with no such place is left out, never piled on another.
 */
export function placeLabels(wanted: readonly { dot: Dot; text: string }[], dots: readonly Dot[], field: Rect, avoid: readonly Rect[] = []): LabelSpot[] {
  const taken: Rect[] = [...dots.map(dotBox), ...avoid];
  const placed: LabelSpot[] = [];
  for (const { dot, text } of wanted) {
    const width = labelWidth(text);
    const { x, y, r } = dot;
    const spots: LabelSpot[] = [
      { text, x: x - width / 2, y: y + r + 4, width, height: LABEL_HEIGHT, align: "center", at: { x, y: y + r + 4 + LABEL_ASCENT } },
      { text, x: x - width / 2, y: y - r - 4 - LABEL_HEIGHT, width, height: LABEL_HEIGHT, align: "center", at: { x, y: y - r - 4 - LABEL_HEIGHT + LABEL_ASCENT } },
      { text, x: x + r + 4, y: y - LABEL_HEIGHT / 2, width, height: LABEL_HEIGHT, align: "left", at: { x: x + r + 4, y: y - LABEL_HEIGHT / 2 + LABEL_ASCENT } },
      { text, x: x - r - 4 - width, y: y - LABEL_HEIGHT / 2, width, height: LABEL_HEIGHT, align: "right", at: { x: x - r - 4, y: y - LABEL_HEIGHT / 2 + LABEL_ASCENT } },
    ];
    const spot = spots.find((s) => inside(s, field) && !taken.some((t) => overlaps(s, t, LABEL_GAP)));
    if (!spot) continue;
    taken.push(spot);
    placed.push(spot);
  }
  return placed;
}

/**
 * The nodes of one frame: each dot drawn as it comes, the labels placed and
 * drawn once every dot stands (`finish`), so no label covers a later dot.
 */
export class NodeLayer {
  private readonly dots: Dot[] = [];
  private readonly wanted: { dot: Dot; text: string }[] = [];
  private readonly avoided: Rect[] = [];

  constructor(
    private readonly ctx: CanvasRenderingContext2D,
    private readonly field: Rect,
  ) {}

  /** Something else painted there (a column's name): no label goes over it. */
  avoid(box: Rect): void {
    this.avoided.push(box);
  }

  dot(x: number, y: number, r: number, colour: string, label?: string, halo = false): void {
    nodeDot(this.ctx, x, y, r, colour, halo);
    const dot = { x, y, r };
    this.dots.push(dot);
    if (label) this.wanted.push({ dot, text: label });
  }

  finish(): Painted {
    const { ctx, field } = this;
    const labels = placeLabels(this.wanted, this.dots, field, this.avoided);
    ctx.font = LABEL_FONT;
    ctx.textBaseline = "alphabetic";
    ctx.fillStyle = "#c9d4e0";
    for (const label of labels) {
      ctx.textAlign = label.align;
      ctx.fillText(label.text, label.at.x, label.at.y);
    }
    return { field, dots: this.dots, labels: labels.map(({ text, x, y, width, height }) => ({ text, x, y, width, height })) };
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
