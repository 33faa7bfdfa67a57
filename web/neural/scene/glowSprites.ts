// The pooled sprites of the scene: the core glow at the centre and ten ripple
// rings that mark where a pulse sets off.

import { AdditiveBlending, CanvasTexture, SRGBColorSpace, Sprite, SpriteMaterial, type Group } from "three";
import { hslToRgb } from "../model/layout";

const TEXTURE_SIZE = 128;
const RIPPLES = 10;
const RIPPLE_MS = 480;
export const CORE_SCALE = 14;

function canvasTexture(paint: (ctx: CanvasRenderingContext2D) => void): CanvasTexture {
  const canvas = document.createElement("canvas");
  canvas.width = TEXTURE_SIZE;
  canvas.height = TEXTURE_SIZE;
  const ctx = canvas.getContext("2d");
  if (ctx) paint(ctx);
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  return texture;
}

const glowMaterial = (map: CanvasTexture, opacity: number) => new SpriteMaterial({ map, transparent: true, blending: AdditiveBlending, depthWrite: false, opacity });

export function coreGlow(): Sprite {
  const c = TEXTURE_SIZE / 2;
  const texture = canvasTexture((ctx) => {
    const g = ctx.createRadialGradient(c, c, 0, c, c, 64);
    g.addColorStop(0, "rgba(255,255,255,0.75)");
    g.addColorStop(0.12, "rgba(214,232,255,0.5)");
    g.addColorStop(0.32, "rgba(150,182,255,0.13)");
    g.addColorStop(1, "rgba(120,160,255,0)");
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, TEXTURE_SIZE, TEXTURE_SIZE);
  });
  const sprite = new Sprite(glowMaterial(texture, 1));
  sprite.position.set(0, 7, 0);
  sprite.scale.setScalar(CORE_SCALE);
  return sprite;
}

export class RipplePool {
  readonly texture: CanvasTexture;
  private readonly sprites: Sprite[] = [];
  private readonly started: number[] = [];

  constructor(parent: Group) {
    const c = TEXTURE_SIZE / 2;
    this.texture = canvasTexture((ctx) => {
      const ring = (radius: number, colour: string, width: number) => {
        ctx.beginPath();
        ctx.arc(c, c, radius, 0, Math.PI * 2);
        ctx.strokeStyle = colour;
        ctx.lineWidth = width;
        ctx.stroke();
      };
      ring(56, "rgba(255,255,255,0.95)", 5);
      ring(46, "rgba(180,215,255,0.5)", 2);
    });
    for (let i = 0; i < RIPPLES; i++) {
      const sprite = new Sprite(glowMaterial(this.texture, 0));
      sprite.visible = false;
      this.sprites.push(sprite);
      this.started.push(0);
      parent.add(sprite);
    }
  }

  /** Takes the first idle sprite, or the first one when all are busy. */
  start(at: readonly [number, number, number], hue: number, now: number): void {
    let i = this.sprites.findIndex((s) => !s.visible);
    if (i < 0) i = 0;
    const sprite = this.sprites[i];
    sprite.visible = true;
    sprite.position.set(at[0], at[1], at[2]);
    sprite.material.color.setRGB(...hslToRgb(hue / 360, 0.85, 0.7));
    this.started[i] = now;
    this.place(i, now);
  }

  get visibleCount(): number {
    return this.sprites.filter((s) => s.visible).length;
  }

  frame(now: number): void {
    for (let i = 0; i < RIPPLES; i++) if (this.sprites[i].visible) this.place(i, now);
  }

  private place(i: number, now: number): void {
    const sprite = this.sprites[i];
    const r = (now - this.started[i]) / RIPPLE_MS;
    if (r >= 1) {
      sprite.visible = false;
      sprite.material.opacity = 0;
      return;
    }
    sprite.scale.setScalar(4 + 26 * Math.max(0, r));
    sprite.material.opacity = 0.85 * (1 - r) ** 2;
  }
}
