// The 2D fall-back: the graph's front projection on a plain canvas, with
// drag, wheel zoom, picking and straight-line pulses. It meets the same
// contract as the 3D scene, so the screen cannot tell them apart.

import { nodeColor } from "../model/layout";
import type { NeuralRenderModel, RenderPulse } from "../model/renderModel";
import { EVENT_HUES } from "../../lib/neural-graph/vocabulary";
import type { Motion, NeuralRenderer, PickHandler, QualitySettings, RendererStats } from "../stage/renderer";
import { CanvasMount } from "../stage/canvasMount";
import { FrameLoop } from "../../lib/render/frameLoop";
import { SeenIds } from "../stage/seenIds";

interface Dot {
  id: string;
  x: number;
  y: number;
  radius: number;
  colour: string;
}

interface Line {
  id: string;
  source: string;
  target: string;
  a: Dot;
  b: Dot;
}

interface LivePulse {
  edgeId: string;
  kind: string;
  start: number;
  duration: number;
}

const PULSE_MS = 700;
const MAX_PULSES = 128;
const DRAG_PIXELS = 6;
const NODE_SLACK = 6;
const EDGE_PIXELS = 5;
const MIN_ZOOM = 0.35;
const MAX_ZOOM = 6;
const FOCUS_ZOOM = 1.9;

function cssColour(kind: string, id: string): string {
  const [r, g, b] = nodeColor(kind, id).map((c) => Math.round(c * 255));
  return `rgb(${r},${g},${b})`;
}

function radiusOf(kind: string, state: string): number {
  if (kind === "commander") return 9;
  return state === "running" ? 5 : 4;
}

/** Distance from p to the segment ab, the foot of the perpendicular kept on the segment. */
export function segmentDistance(px: number, py: number, ax: number, ay: number, bx: number, by: number): number {
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  const t = len2 === 0 ? 0 : Math.min(1, Math.max(0, ((px - ax) * dx + (py - ay) * dy) / len2));
  return Math.hypot(px - (ax + t * dx), py - (ay + t * dy));
}

export class NeuralCanvasRenderer implements NeuralRenderer {
  readonly canvas: HTMLCanvasElement;
  private readonly ctx: CanvasRenderingContext2D;
  private readonly mount: CanvasMount;
  private camX = 0;
  private camY = 0;
  private zoom = 1;
  private model: NeuralRenderModel | undefined;
  private dots = new Map<string, Dot>();
  private lines: Line[] = [];
  private lineById = new Map<string, Line>();
  private pulses: LivePulse[] = [];
  private readonly seen = new SeenIds();
  private selected = new Set<string>();
  private highlight = new Set<string>();
  private motion: Motion = "full";
  // on the clock pulses are stamped with outside frames, not the frame's own time;
  // drawn on change, and frame by frame only while pulses travel
  private readonly loop = new FrameLoop(() => this.draw(performance.now()), undefined, "still");
  private drag: { x: number; y: number; travelled: number } | undefined;

  constructor(
    private readonly host: HTMLElement,
    private readonly onPick: PickHandler,
  ) {
    this.canvas = document.createElement("canvas");
    const ctx = this.canvas.getContext("2d");
    if (!ctx) throw new Error("Canvas2D 不可用");
    this.ctx = ctx;
    this.mount = new CanvasMount(host, this.canvas, this.loop);
    this.mount.attach(
      [
        ["pointerdown", this.onPointerDown],
        ["pointermove", this.onPointerMove],
        ["pointerup", this.onPointerUp],
        // not passive: the wheel zooms the graph instead of scrolling the page
        ["wheel", this.onWheel, { passive: false }],
      ],
      () => this.resize(),
    );
    this.resize();
  }

  setModel(model: NeuralRenderModel): void {
    if (this.mount.released) return;
    this.model = model;
    // the layout's y axis points up, the canvas's down: flip it so the front view stands upright
    this.dots = new Map(model.nodes.map((n) => [n.id, { id: n.id, x: n.pos.x, y: -n.pos.y, radius: radiusOf(n.kind, n.state), colour: cssColour(n.kind, n.id) }]));
    this.lines = [];
    for (const e of model.edges) {
      const a = this.dots.get(e.source);
      const b = this.dots.get(e.target);
      if (a && b) this.lines.push({ id: e.id, source: e.source, target: e.target, a, b });
    }
    this.lineById = new Map(this.lines.map((l) => [l.id, l]));
    if (!this.animates()) {
      this.pulses = [];
      this.seen.clear();
    }
    this.loop.request();
  }

  ingestPulses(pulses: readonly RenderPulse[], now = performance.now()): void {
    if (this.mount.released || !this.model || !this.animates()) return;
    for (const pulse of pulses) {
      if (!this.seen.admit(pulse.eventId)) continue;
      this.pulses.push({ edgeId: pulse.edgeId, kind: pulse.kind, start: now, duration: PULSE_MS });
      if (this.pulses.length > MAX_PULSES) this.pulses.shift();
      this.loop.request();
    }
  }

  setSelected(ids: readonly string[]): void {
    this.selected = new Set(ids);
    this.loop.request();
  }

  setRegionHighlight(ids: readonly string[]): void {
    this.highlight = new Set(ids);
    this.loop.request();
  }

  setQuality({ motion }: QualitySettings): void {
    this.motion = motion;
    if (motion === "off") this.pulses = [];
    this.loop.request();
  }

  focusOn(nodeId: string): void {
    const dot = this.dots.get(nodeId);
    if (!dot) return;
    this.camX = dot.x;
    this.camY = dot.y;
    this.zoom = FOCUS_ZOOM;
    this.loop.request();
  }

  resetView(): void {
    this.camX = 0;
    this.camY = 0;
    this.zoom = 1;
    this.loop.request();
  }

  start(): void {
    if (!this.mount.released) this.loop.start();
  }

  pause(): void {
    this.loop.stop();
  }

  resume(): void {
    this.start();
  }

  dispose(): void {
    this.mount.release(() => {
      // a zero-sized canvas gives its backing store back at once
      this.canvas.width = 0;
      this.canvas.height = 0;
      this.dots = new Map();
      this.lines = [];
      this.lineById = new Map();
      this.pulses = [];
      this.seen.clear();
      this.model = undefined;
    });
  }

  getStats(): RendererStats {
    return { nodes: this.dots.size, edges: this.lines.length, livePulses: this.pulses.length, seenEvents: this.seen.size };
  }

  /** Camera and zoom, for inspection. */
  view(): { camX: number; camY: number; zoom: number } {
    return { camX: this.camX, camY: this.camY, zoom: this.zoom };
  }

  /** What lies under a point of the page, as a click there would report it. */
  pickAt(clientX: number, clientY: number): { kind: "node" | "edge"; id: string } | undefined {
    const rect = this.canvas.getBoundingClientRect();
    const px = clientX - rect.left;
    const py = clientY - rect.top;
    const sx = (x: number) => rect.width / 2 + (x - this.camX) * this.zoom;
    const sy = (y: number) => rect.height / 2 + (y - this.camY) * this.zoom;
    let best: { id: string; d: number } | undefined;
    for (const dot of this.dots.values()) {
      const d = Math.hypot(px - sx(dot.x), py - sy(dot.y));
      if (d < dot.radius * this.zoom + NODE_SLACK && (!best || d < best.d)) best = { id: dot.id, d };
    }
    if (best) return { kind: "node", id: best.id };
    let nearest: { id: string; d: number } | undefined;
    for (const line of this.lines) {
      const d = segmentDistance(px, py, sx(line.a.x), sy(line.a.y), sx(line.b.x), sy(line.b.y));
      if (d < EDGE_PIXELS && (!nearest || d < nearest.d)) nearest = { id: line.id, d };
    }
    return nearest && { kind: "edge", id: nearest.id };
  }

  private animates(): boolean {
    const freshness = this.model?.freshness;
    return freshness === "live" || freshness === "unknown";
  }

  private resize(): void {
    const ratio = Math.min(2, globalThis.devicePixelRatio || 1);
    this.canvas.width = (this.host.clientWidth || 1) * ratio;
    this.canvas.height = (this.host.clientHeight || 1) * ratio;
    this.ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    // a new size clears the canvas
    this.loop.request();
  }

  private lit(id: string): boolean {
    return this.selected.has(id) || this.highlight.has(id);
  }

  private draw(now: number): void {
    const ctx = this.ctx;
    const width = this.host.clientWidth || 1;
    const height = this.host.clientHeight || 1;
    const ratio = Math.min(2, globalThis.devicePixelRatio || 1);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.fillStyle = "#04060e";
    ctx.fillRect(0, 0, width, height);
    ctx.save();
    ctx.translate(width / 2, height / 2);
    ctx.scale(this.zoom, this.zoom);
    ctx.translate(-this.camX, -this.camY);

    const highlighted = (l: Line) =>
      this.selected.has(l.id) || this.selected.has(l.source) || this.selected.has(l.target) || this.highlight.has(l.source) || this.highlight.has(l.target);
    this.strokeLines(
      this.lines.filter((l) => !highlighted(l)),
      "rgba(48,64,110,0.55)",
      0.8,
    );
    this.strokeLines(this.lines.filter(highlighted), "rgba(150,180,255,0.95)", 1.4);

    const glow = ctx.createRadialGradient(0, 0, 0, 0, 0, 24);
    glow.addColorStop(0, "rgba(255,255,255,0.95)");
    glow.addColorStop(0.4, "rgba(170,200,255,0.35)");
    glow.addColorStop(1, "rgba(120,160,255,0)");
    ctx.fillStyle = glow;
    ctx.beginPath();
    ctx.arc(0, 0, 24, 0, Math.PI * 2);
    ctx.fill();

    const dimming = this.selected.size > 0 || this.highlight.size > 0;
    for (const dot of this.dots.values()) {
      const lit = this.lit(dot.id);
      const radius = lit ? dot.radius * 1.5 : dot.radius;
      ctx.globalAlpha = dimming && !lit ? 0.35 : 1;
      ctx.fillStyle = dot.colour;
      ctx.beginPath();
      ctx.arc(dot.x, dot.y, radius, 0, Math.PI * 2);
      ctx.fill();
      if (lit) {
        ctx.strokeStyle = "#ffffff";
        ctx.lineWidth = 1.6 / this.zoom;
        ctx.beginPath();
        ctx.arc(dot.x, dot.y, radius + 3, 0, Math.PI * 2);
        ctx.stroke();
      }
    }
    ctx.globalAlpha = 1;

    if (this.motion === "full") this.drawPulses(now);
    ctx.restore();
    this.loop.setDemand(this.motion === "full" && this.pulses.length > 0 ? "animating" : "still");
  }

  private strokeLines(lines: readonly Line[], colour: string, width: number): void {
    if (lines.length === 0) return;
    const ctx = this.ctx;
    ctx.beginPath();
    for (const l of lines) {
      ctx.moveTo(l.a.x, l.a.y);
      ctx.lineTo(l.b.x, l.b.y);
    }
    ctx.strokeStyle = colour;
    ctx.lineWidth = width / this.zoom;
    ctx.stroke();
  }

  private drawPulses(now: number): void {
    const ctx = this.ctx;
    this.pulses = this.pulses.filter((p) => now - p.start < p.duration);
    for (const pulse of this.pulses) {
      const line = this.lineById.get(pulse.edgeId);
      if (!line) continue;
      const f = Math.max(0, (now - pulse.start) / pulse.duration);
      ctx.fillStyle = `hsl(${EVENT_HUES[pulse.kind] ?? 200}, 90%, 72%)`;
      ctx.beginPath();
      ctx.arc(line.a.x + (line.b.x - line.a.x) * f, line.a.y + (line.b.y - line.a.y) * f, 3, 0, Math.PI * 2);
      ctx.fill();
    }
  }

  private readonly onPointerDown = (e: PointerEvent) => {
    this.drag = { x: e.clientX, y: e.clientY, travelled: 0 };
  };

  private readonly onPointerMove = (e: PointerEvent) => {
    const drag = this.drag;
    if (!drag) return;
    const dx = e.clientX - drag.x;
    const dy = e.clientY - drag.y;
    drag.travelled += Math.abs(dx) + Math.abs(dy);
    drag.x = e.clientX;
    drag.y = e.clientY;
    this.camX -= dx / this.zoom;
    this.camY -= dy / this.zoom;
    this.loop.request();
  };

  private readonly onPointerUp = (e: PointerEvent) => {
    const drag = this.drag;
    this.drag = undefined;
    if (!drag || drag.travelled >= DRAG_PIXELS) return;
    const hit = this.pickAt(e.clientX, e.clientY);
    if (hit) this.onPick(hit.kind, hit.id);
  };

  private readonly onWheel = (e: WheelEvent) => {
    e.preventDefault();
    this.zoom = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, this.zoom * (e.deltaY < 0 ? 1.12 : 0.89)));
    this.loop.request();
  };
}
