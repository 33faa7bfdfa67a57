import { describe, expect, it } from "vitest";
import type { MachineDrawing } from "../../bridge/deskhost";
import { describeQuality, drawingPixelRatio, qualityFor, type DrawingTier } from "./drawingQuality";

describe("qualityFor", () => {
  it.each<[string, DrawingTier]>([
    // renderer names as browsers give them
    ["ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", "software"],
    ["Google SwiftShader", "software"],
    ["llvmpipe (LLVM 15.0.6, 256 bits)", "software"],
    ["Mesa/X.org llvmpipe (LLVM 15.0.6, 256 bits)", "software"],
    ["softpipe", "software"],
    ["Microsoft Basic Render Driver (software rasterizer)", "software"],
    ["ANGLE (Intel, Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6)", "full"],
    ["AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", "full"],
    ["NVIDIA GeForce RTX 3060/PCIe/SSE2", "full"],
    ["Apple M1", "full"],
    ["WebKit WebGL", "full"],
    ["", "full"],
  ])("%j draws %s", (renderer, tier) => {
    const quality = qualityFor(renderer);
    expect([quality.renderer, quality.tier]).toEqual([renderer, tier]);
  });

  it("a software renderer draws fewer frames, at a lower pixel ratio, without the glow, occlusion, field or multisampling; a GPU draws it all", () => {
    const software = qualityFor("llvmpipe (LLVM 15.0.6, 256 bits)");
    const gpu = qualityFor("NVIDIA GeForce RTX 3060/PCIe/SSE2");
    expect(software).toMatchObject({ postPasses: false, decorativeField: false, antialias: false });
    expect(gpu).toMatchObject({ rates: { animatingFps: 60, ambientFps: 12 }, maxPixelRatio: 2, postPasses: true, decorativeField: true, antialias: true });
    expect(software.rates).toEqual({ animatingFps: 20, ambientFps: 12 });
    expect(software.maxPixelRatio).toBeLessThan(gpu.maxPixelRatio);
  });

  it.each<[string, number]>([
    // a tour that never rests turns at fewer frames than a passing move on a software renderer, at all of them on a GPU
    ["llvmpipe (LLVM 15.0.6, 256 bits)", 15],
    ["Google SwiftShader", 15],
    ["NVIDIA GeForce RTX 3060/PCIe/SSE2", 60],
  ])("on %j a never-resting tour draws at most %i frames a second", (renderer, tour) => {
    const quality = qualityFor(renderer);
    expect(quality.tourRates).toEqual({ animatingFps: tour, ambientFps: quality.rates.ambientFps });
    expect(quality.tourRates.animatingFps).toBeLessThanOrEqual(quality.rates.animatingFps);
  });

  it.each<[string, number, number]>([
    ["llvmpipe", 2, 1],
    ["llvmpipe", 1, 1],
    ["NVIDIA GeForce RTX 3060", 3, 2],
    ["NVIDIA GeForce RTX 3060", 1.5, 1.5],
  ])("%s on a screen of pixel ratio %f draws at %f", (renderer, screen, drawn) => {
    const before = globalThis.devicePixelRatio;
    globalThis.devicePixelRatio = screen;
    try {
      expect(drawingPixelRatio(qualityFor(renderer))).toBe(drawn);
    } finally {
      globalThis.devicePixelRatio = before;
    }
  });

  it.each<[string, MachineDrawing | undefined, DrawingTier]>([
    // WebKitGTK masks its renderer: the shell's word decides
    ["WebKit WebGL", "software", "software"],
    ["WebKit WebGL", "gpu", "full"],
    ["WebKit WebGL", undefined, "full"],
    // a software renderer's name is believed whatever the shell says
    ["llvmpipe (LLVM 15.0.6, 256 bits)", "gpu", "software"],
    ["NVIDIA GeForce RTX 3060/PCIe/SSE2", "software", "software"],
  ])("%j on a machine the shell says draws with %s draws %s", (renderer, machine, tier) => {
    expect(qualityFor(renderer, machine).tier).toBe(tier);
  });

  it("the diagnostic page says when the shell found no GPU to draw with", () => {
    expect(describeQuality(qualityFor("WebKit WebGL", "software"))).toMatch(/^WebGL 渲染器: WebKit WebGL（本机无 GPU 渲染节点：软件绘制）\n3D 画质: 软件渲染/);
    expect(describeQuality(qualityFor("WebKit WebGL", "gpu"))).toBe("WebGL 渲染器: WebKit WebGL\n3D 画质: 完整（GPU）");
  });
});
