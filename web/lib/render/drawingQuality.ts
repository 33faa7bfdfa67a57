// How the page's 3D views draw on this machine, decided once from the WebGL
// renderer's name. A software renderer (SwiftShader, llvmpipe, softpipe: a
// machine without a GPU, a virtual machine, a remote desktop) pays with the
// processor for every pixel and pass, so there the views draw fewer frames
// at a lower pixel ratio and leave out their costliest passes (the glow, the
// ambient occlusion, the decorative neuron field); on a GPU the look stays
// whole. The neural stage, the war room and the avatar stage all read it.
// WebKitGTK masks its renderer's name; there the shell says whether the
// machine has a GPU the web view can draw with, and "software" is believed.
import { shellMachineDrawing, type MachineDrawing } from "../../bridge/deskhost";
import { FULL_RATES, type FrameRates } from "./frameLoop";

export type DrawingTier = "full" | "software";

export interface DrawingQuality {
  /** The renderer's name as WebGL gives it ("" when the page has no WebGL). */
  readonly renderer: string;
  /** How the shell said the machine draws (nothing in the browser preview). */
  readonly machine: MachineDrawing | undefined;
  readonly tier: DrawingTier;
  /** The most frames a second a view draws, moving and breathing. */
  readonly rates: FrameRates;
  /** The rates of a view that never rests: the war room's tour, which turns every frame as long as it is shown. */
  readonly tourRates: FrameRates;
  /** The most device pixels per CSS pixel a view draws at. */
  readonly maxPixelRatio: number;
  /** Multisampled edges, the glow (bloom) and ambient occlusion passes, the decorative neuron field. */
  readonly antialias: boolean;
  readonly postPasses: boolean;
  readonly decorativeField: boolean;
}

const SOFTWARE_RENDERERS = /swiftshader|llvmpipe|softpipe|software rasterizer/i;

const SOFTWARE_RATES: FrameRates = { animatingFps: 20, ambientFps: FULL_RATES.ambientFps };

const TIERS: Readonly<Record<DrawingTier, Omit<DrawingQuality, "renderer" | "machine" | "tier">>> = {
  full: { rates: FULL_RATES, tourRates: FULL_RATES, maxPixelRatio: 2, antialias: true, postPasses: true, decorativeField: true },
  // twenty frames a second keep a moving camera and what is in flight smooth; the ambient rate carries the neural
  // stage's pulses; a frame of the war room's whole-window tour takes a software renderer some 90 ms
  // of processor time and the window's compositing as much again, and its slow turn (about 3° a second) moves under a
  // pixel a frame at fifteen; fewer pixels than the screen's blur the neural stage's small nodes
  software: {
    rates: SOFTWARE_RATES,
    tourRates: { ...SOFTWARE_RATES, animatingFps: 15 },
    maxPixelRatio: 1,
    antialias: false,
    postPasses: false,
    decorativeField: false,
  },
};

/** The quality for a renderer of this name, on a machine the shell says draws so. */
export function qualityFor(renderer: string, machine?: MachineDrawing): DrawingQuality {
  const tier: DrawingTier = machine === "software" || SOFTWARE_RENDERERS.test(renderer) ? "software" : "full";
  return { renderer, machine, tier, ...TIERS[tier] };
}

/** The name WebGL gives its renderer: the unmasked one where the browser tells it. */
export function rendererName(gl: WebGLRenderingContext | WebGL2RenderingContext): string {
  const info = gl.getExtension("WEBGL_debug_renderer_info");
  const unmasked = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : null;
  const name = typeof unmasked === "string" && unmasked !== "" ? unmasked : gl.getParameter(gl.RENDERER);
  return typeof name === "string" ? name : "";
}

/** Asks a small canvas of its own for its context's renderer name, then gives the context back. */
function probeRenderer(): string {
  if (typeof document === "undefined") return "";
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const gl = (canvas.getContext("webgl2") ?? canvas.getContext("webgl")) as WebGLRenderingContext | null;
  if (!gl) return "";
  try {
    return rendererName(gl);
  } finally {
    gl.getExtension("WEBGL_lose_context")?.loseContext();
  }
}

let decided: DrawingQuality | undefined;

/** This page's quality, probed on the first call. */
export function drawingQuality(): DrawingQuality {
  decided ??= qualityFor(probeRenderer(), shellMachineDrawing());
  return decided;
}

/** The pixel ratio a view draws at: the screen's, within the quality's cap. */
export function drawingPixelRatio(quality: DrawingQuality = drawingQuality()): number {
  return Math.min(quality.maxPixelRatio, globalThis.devicePixelRatio || 1);
}

/** The quality as the diagnostic page tells it: the renderer, then what was chosen for it. */
export function describeQuality(quality: DrawingQuality): string {
  const chosen =
    quality.tier === "software"
      ? `软件渲染（每秒至多 ${quality.rates.animatingFps} 帧，像素比至多 ${quality.maxPixelRatio}，无抗锯齿、泛光、环境光遮蔽、后期处理与装饰神经元场）`
      : "完整（GPU）";
  const machine = quality.machine === "software" ? "（本机无 GPU 渲染节点：软件绘制）" : "";
  return [`WebGL 渲染器: ${quality.renderer || "（无 WebGL）"}${machine}`, `3D 画质: ${chosen}`].join("\n");
}
