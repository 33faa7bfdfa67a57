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
  /** Frames drawn so far: the whole sky is drawn on every SKY_EVERY-th, from the first. */
  frames: number;
  /** The size the whole sky was last drawn at. */
  width: number;
  height: number;
}

export const SPLASH_SEED = 20261110;
const STAR_COUNT = 90;
const RAY_COUNT = 26;
const PULSES_PER_RAY = 2;
const TAU = Math.PI * 2;
// The stars twinkle slowly: their whole sky is drawn on every fifth frame
// (12 a second at 60), the centre's rays, pulses and glow on every frame.
// Redrawing only the centre in between keeps each refresh's repaint to it.
export const SKY_EVERY = 5;
const CORE_GLOW = 3.2 * 26 * 1.1;
const CORE_MARGIN = 4;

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
  return { stars, rays, clock: 0, frames: 0, width: 0, height: 0 };
}

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The centre's box: every ray, pulse and the glow at its widest lie inside it. */
export function splashCore(scene: SplashScene, width: number, height: number): Box {
  const cx = width / 2;
  const cy = height * 0.36;
  const reach = Math.min(width, height * 0.3);
  let dx = CORE_GLOW;
  let dy = CORE_GLOW;
  for (const ray of scene.rays) {
    dx = Math.max(dx, Math.abs(Math.cos(ray.angle)) * reach * ray.length);
    dy = Math.max(dy, Math.abs(Math.sin(ray.angle)) * reach * ray.length * 0.9);
  }
  const x = Math.max(0, Math.floor(cx - dx - CORE_MARGIN));
  const y = Math.max(0, Math.floor(cy - dy - CORE_MARGIN));
  return { x, y, w: Math.min(width, Math.ceil(cx + dx + CORE_MARGIN)) - x, h: Math.min(height, Math.ceil(cy + dy + CORE_MARGIN)) - y };
}

function within(box: Box, x: number, y: number, r: number): boolean {
  return x + r > box.x && x - r < box.x + box.w && y + r > box.y && y - r < box.y + box.h;
}

/** Draws one frame (the whole sky, or only the centre between the sky's frames) and advances the scene's clock and pulses. */
export function drawSplashFrame(ctx: CanvasRenderingContext2D, scene: SplashScene, width: number, height: number): void {
  scene.clock += 0.016;
  const { clock } = scene;
  const sky = scene.frames % SKY_EVERY === 0 || scene.width !== width || scene.height !== height;
  scene.frames++;
  const core = splashCore(scene, width, height);
  if (sky) {
    scene.width = width;
    scene.height = height;
    ctx.clearRect(0, 0, width, height);
  } else {
    ctx.clearRect(core.x, core.y, core.w, core.h);
    // what straddles the centre's edge is not drawn twice over outside it
    ctx.save();
    ctx.beginPath();
    ctx.rect(core.x, core.y, core.w, core.h);
    ctx.clip();
  }
  const cx = width / 2;
  const cy = height * 0.36;
  const reach = Math.min(width, height * 0.3);

  for (const s of scene.stars) {
    const x = s.x * width;
    const y = s.y * height;
    if (!sky && !within(core, x, y, s.r)) continue;
    const a = 0.25 + 0.55 * Math.abs(Math.sin(s.tw + clock * s.sp));
    ctx.fillStyle = `rgba(160, 190, 255, ${a})`;
    ctx.beginPath();
    ctx.arc(x, y, s.r, 0, TAU);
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
  if (!sky) ctx.restore();
}
