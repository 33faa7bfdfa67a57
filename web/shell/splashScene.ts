// The splash's night sky: the same stars and rays at every start.

export interface Star {
  x: number;
  y: number;
  r: number;
  tw: number;
  sp: number;
}

export interface Pulse {
  t: number;
  sp: number;
}

export interface Ray {
  angle: number;
  length: number;
  pulses: Pulse[];
}

export interface SplashScene {
  stars: Star[];
  rays: Ray[];
  clock: number;
}

export const SPLASH_SEED = 20261110;
const STAR_COUNT = 90;
const RAY_COUNT = 26;
const PULSES_PER_RAY = 2;
const TAU = Math.PI * 2;

/** The seeded generator: each draw advances the state and returns a fraction in [0, 1). */
export function seededRandom(seed = SPLASH_SEED): () => number {
  let state = seed;
  return () => {
    state = (state * 9301 + 49297) % 233280;
    return state / 233280;
  };
}

export function buildSplashScene(): SplashScene {
  const draw = seededRandom();
  const stars: Star[] = [];
  for (let i = 0; i < STAR_COUNT; i++) {
    const x = draw();
    const y = draw();
    stars.push({ x, y, r: 0.6 + draw() * 1.4, tw: draw() * TAU, sp: 0.4 + draw() * 1.2 });
  }
  const rays: Ray[] = [];
  for (let i = 0; i < RAY_COUNT; i++) {
    const angle = (i / RAY_COUNT) * TAU + draw() * 0.3;
    const length = 0.55 + draw() * 0.4;
    const pulses: Pulse[] = [];
    for (let p = 0; p < PULSES_PER_RAY; p++) {
      const t = draw();
      pulses.push({ t, sp: 0.004 + draw() * 0.006 });
    }
    rays.push({ angle, length, pulses });
  }
  return { stars, rays, clock: 0 };
}

/** Draws one frame and advances the scene's clock and pulses. */
export function drawSplashFrame(ctx: CanvasRenderingContext2D, scene: SplashScene, width: number, height: number): void {
  scene.clock += 0.016;
  const { clock } = scene;
  ctx.clearRect(0, 0, width, height);
  const cx = width / 2;
  const cy = height * 0.36;
  const reach = Math.min(width, height * 0.3);

  for (const s of scene.stars) {
    const a = 0.25 + 0.55 * Math.abs(Math.sin(s.tw + clock * s.sp));
    ctx.fillStyle = `rgba(160, 190, 255, ${a})`;
    ctx.beginPath();
    ctx.arc(s.x * width, s.y * height, s.r, 0, TAU);
    ctx.fill();
  }

  ctx.lineWidth = 1;
  for (const ray of scene.rays) {
    const ex = cx + Math.cos(ray.angle) * reach * ray.length;
    const ey = cy + Math.sin(ray.angle) * reach * ray.length * 0.9;
    const gradient = ctx.createLinearGradient(cx, cy, ex, ey);
    gradient.addColorStop(0, "rgba(111, 168, 255, 0.5)");
    gradient.addColorStop(1, "rgba(111, 168, 255, 0.06)");
    ctx.strokeStyle = gradient;
    ctx.beginPath();
    ctx.moveTo(cx, cy);
    ctx.lineTo(ex, ey);
    ctx.stroke();
    for (const pulse of ray.pulses) {
      pulse.t += pulse.sp;
      if (pulse.t >= 1) pulse.t = 0;
      ctx.globalAlpha = Math.sin(pulse.t * Math.PI);
      ctx.fillStyle = "#59e8ff";
      ctx.beginPath();
      ctx.arc(ex + (cx - ex) * pulse.t, ey + (cy - ey) * pulse.t, 2.2, 0, TAU);
      ctx.fill();
      ctx.globalAlpha = 1;
    }
  }

  const b = 26 * (1 + 0.1 * Math.sin(clock * 1.4));
  const glow = ctx.createRadialGradient(cx, cy, 0.2 * b, cx, cy, 3.2 * b);
  glow.addColorStop(0, "rgba(111, 168, 255, 0.85)");
  glow.addColorStop(0.35, "rgba(89, 232, 255, 0.28)");
  glow.addColorStop(1, "rgba(89, 232, 255, 0)");
  ctx.fillStyle = glow;
  ctx.beginPath();
  ctx.arc(cx, cy, 3.2 * b, 0, TAU);
  ctx.fill();
  ctx.fillStyle = "#dceaff";
  ctx.beginPath();
  ctx.arc(cx, cy, b, 0, TAU);
  ctx.fill();
}
