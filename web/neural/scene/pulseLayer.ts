// Pulses travelling along edge arcs: a bright head and a five-point trail
// each, at most 192 live, all in one fixed point buffer drawn in one call.

import { BufferGeometry, Points, type ShaderMaterial } from "three";
import { hslToRgb } from "../model/layout";
import { pulseHue } from "../../lib/neural-graph/vocabulary";
import { DynamicAttribute, additiveShader } from "./buffers";
import { ARC_SEGMENTS } from "./edgeLines";
import { PULSE_FRAGMENT, PULSE_VERTEX } from "./pointShaders";

export const PULSE_CAPACITY = 192;
const TRAIL = 5;
const POINTS = PULSE_CAPACITY * (1 + TRAIL);
/** Fractions of a pulse's life: it leaves its origin at the first and starts fading at the second. */
export const TRAVEL_START = 0.14;
export const ARRIVAL = 0.82;
const TRAVEL_SPAN = ARRIVAL - TRAVEL_START;
const LINGER_MS = 80;

export interface LivePulse {
  edgeId: string;
  kind: string;
  startTime: number;
  durationMs: number;
  v3Kind?: string;
  reversed: boolean;
  runKey?: string;
}

export function arcLength(arc: Float32Array): number {
  let sum = 0;
  for (let k = 0; k < ARC_SEGMENTS; k++) {
    const a = 3 * k;
    sum += Math.hypot(arc[a + 3] - arc[a], arc[a + 4] - arc[a + 1], arc[a + 5] - arc[a + 2]);
  }
  return sum;
}

/** Whole life of a pulse: 5 ms of travel per layout unit, 300 … 1,000 ms, as the middle 68 %. */
export function pulseDuration(arc: Float32Array | undefined): number {
  const length = arc ? arcLength(arc) : 100;
  const travel = Math.min(1000, Math.max(300, 5 * length));
  return travel / TRAVEL_SPAN;
}

/** The point at fraction e of the arc, linear between its 7 points. */
export function pointOnArc(arc: Float32Array, e: number, out: Float32Array, at: number): void {
  const scaled = Math.min(1, Math.max(0, e)) * ARC_SEGMENTS;
  const seg = Math.min(ARC_SEGMENTS - 1, Math.floor(scaled));
  const f = scaled - seg;
  for (let c = 0; c < 3; c++) out[at + c] = arc[3 * seg + c] + (arc[3 * seg + 3 + c] - arc[3 * seg + c]) * f;
}

/** Travel fraction (0 … 1) and fade (1 … 0) at life fraction h. */
export function pulsePhase(h: number): { travel: number; fade: number } {
  const travel = h <= TRAVEL_START ? 0 : h >= ARRIVAL ? 1 : (h - TRAVEL_START) / TRAVEL_SPAN;
  const fade = h < ARRIVAL ? 1 : Math.max(0, 1 - (h - ARRIVAL) / (1 - ARRIVAL));
  return { travel, fade };
}

const ease = (q: number) => (q < 0.5 ? 2 * q * q : 1 - (2 - 2 * q) ** 2 / 2);

export class PulseLayer {
  readonly points: Points<BufferGeometry, ShaderMaterial>;
  private readonly position = new DynamicAttribute(POINTS, 3);
  private readonly color = new DynamicAttribute(POINTS, 3);
  private readonly size = new DynamicAttribute(POINTS, 1);
  private live: LivePulse[] = [];
  highWater = 0;

  constructor(pixelRatio: number) {
    const geometry = new BufferGeometry();
    geometry.setAttribute("position", this.position);
    geometry.setAttribute("aColor", this.color);
    geometry.setAttribute("aSize", this.size);
    geometry.setDrawRange(0, 0);
    this.points = new Points(geometry, additiveShader(PULSE_VERTEX, PULSE_FRAGMENT, { uDpr: { value: pixelRatio } }));
    this.points.frustumCulled = false;
  }

  get count(): number {
    return this.live.length;
  }

  /** Adds a pulse, dropping the oldest when the layer is full. */
  spawn(pulse: LivePulse): void {
    if (this.live.length >= PULSE_CAPACITY) this.live.shift();
    this.live.push(pulse);
    this.highWater = Math.max(this.highWater, this.live.length);
  }

  clear(): void {
    this.live = [];
    this.points.geometry.setDrawRange(0, 0);
  }

  clearRun(runKey: string): void {
    this.live = this.live.filter((p) => p.runKey !== runKey);
  }

  setPixelRatio(ratio: number): void {
    this.points.material.uniforms.uDpr.value = ratio;
  }

  /**
   * Moves every live pulse to its place at `now`; `onArrival` is told of each
   * pulse in its fading part with its fade factor, for the arrival glow.
   */
  frame(now: number, arcOf: (edgeId: string) => Float32Array | undefined, onArrival: (pulse: LivePulse, fade: number) => void): void {
    this.live = this.live.filter((p) => now - p.startTime < p.durationMs + LINGER_MS);
    const pos = this.position.array;
    const col = this.color.array;
    const size = this.size.array;
    let n = 0;
    for (const pulse of this.live) {
      const arc = arcOf(pulse.edgeId);
      if (!arc) continue;
      const h = (now - pulse.startTime) / pulse.durationMs;
      if (h < 0 || h > 1.02) continue;
      const { travel, fade } = pulsePhase(h);
      const e = ease(pulse.reversed ? 1 - travel : travel);
      const [r, g, b] = hslToRgb(pulseHue(pulse.v3Kind, pulse.kind) / 360, 0.95, pulse.kind === "error" ? 0.6 : 0.74);
      for (let t = 0; t <= TRAIL && n < POINTS; t++, n++) {
        const along = pulse.reversed ? Math.min(1, e + 0.038 * t) : Math.max(0, e - 0.038 * t);
        pointOnArc(arc, along, pos, 3 * n);
        const shade = (t === 0 ? 1 : 1 - 0.15 * t) * fade;
        col[3 * n] = r * shade;
        col[3 * n + 1] = g * shade;
        col[3 * n + 2] = b * shade;
        size[n] = (t === 0 ? 7.1 : Math.max(0.5, 5.2 - 0.72 * t)) * fade;
      }
      if (h >= ARRIVAL) onArrival(pulse, fade);
    }
    this.points.geometry.setDrawRange(0, n);
    this.position.touch(0, n);
    this.color.touch(0, n);
    this.size.touch(0, n);
    this.position.flush();
    this.color.flush();
    this.size.flush();
  }
}
