// The scene host of a 3D mode on one canvas: renderer, fogged scene with a
// star field, a self-touring camera, bloom, and a frame loop that pauses
// while the document is hidden. `dispose` gives every GPU resource back and
// loses the context, so mode switches never pile up WebGL contexts.
import { AmbientLight, Color, Fog, PerspectiveCamera, Scene, Vector2, WebGLRenderer, type Object3D } from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { EffectComposer } from "three/examples/jsm/postprocessing/EffectComposer.js";
import { OutputPass } from "three/examples/jsm/postprocessing/OutputPass.js";
import { RenderPass } from "three/examples/jsm/postprocessing/RenderPass.js";
import { UnrealBloomPass } from "three/examples/jsm/postprocessing/UnrealBloomPass.js";
import { drawingPixelRatio, drawingQuality, type DrawingQuality } from "../../lib/render/drawingQuality";
import { startFrameLoop, type FrameRates } from "../../lib/render/frameLoop";
import { releaseRenderer, releaseTree } from "../../lib/render/releaseThree";
import type { WarSnapshot } from "../modes";
import { ModeDriver } from "./driver";
import { LABEL_LAYER, SceneKit, starField } from "./kit";
import type { WarRoomSceneMode } from "./mode";
import { modeBuilder } from "./modes3d";

/** What a check may read of a running host. */
export interface SceneInspection {
  frames: number;
  /** visible meshes, points, lines and sprites */
  drawn: number;
  geometries: number;
  textures: number;
  disposed: boolean;
}

export interface WarRoomSceneHost {
  setData(snapshot: WarSnapshot): void;
  /** Drawing-buffer size in CSS pixels; the canvas's style size is left alone. */
  resize(width: number, height: number): void;
  dispose(): void;
  inspect(): SceneInspection;
}

const CONTEXT_ATTRIBUTES: WebGLContextAttributes = {
  alpha: false,
  antialias: true,
  depth: true,
  stencil: false,
  premultipliedAlpha: true,
  preserveDrawingBuffer: false,
  powerPreference: "high-performance",
};

/** Objects a renderer draws below `root`: visible meshes, points, lines and sprites. */
export function drawnObjects(root: Object3D): number {
  let count = 0;
  root.traverseVisible((o) => {
    const r = o as Object3D & { isMesh?: boolean; isPoints?: boolean; isLine?: boolean; isSprite?: boolean };
    if (r.isMesh || r.isPoints || r.isLine || r.isSprite) count++;
  });
  return count;
}

function loseContext(gl: WebGL2RenderingContext) {
  gl.getExtension("WEBGL_lose_context")?.loseContext();
}

const BLOOM_PIXELS = 800 * 600;

/**
 * The bloom works at no more pixels than its 800 × 600 resolution, whatever
 * the canvas size: a blur loses nothing at a lower resolution, while a
 * full-window bloom takes most of a frame on a software renderer.
 */
class BloomAtResolution extends UnrealBloomPass {
  override setSize(width: number, height: number): void {
    const scale = Math.min(1, Math.sqrt(BLOOM_PIXELS / Math.max(1, width * height)));
    super.setSize(Math.max(1, Math.round(width * scale)), Math.max(1, Math.round(height * scale)));
  }
}

/** The scene's texts over what is drawn already: without the background colour, which would clear it first. */
class TextsPass extends RenderPass {
  override render(...args: Parameters<RenderPass["render"]>): void {
    const background = this.scene.background;
    this.scene.background = null;
    try {
      super.render(...args);
    } finally {
      this.scene.background = background;
    }
  }
}

/**
 * The scene glowing, then its texts (the label layer, seen by `labels`, a
 * camera that follows `camera`) over the glow, then the output conversion.
 */
function makeComposer(renderer: WebGLRenderer, scene: Scene, camera: PerspectiveCamera, labels: PerspectiveCamera): EffectComposer | undefined {
  try {
    const composer = new EffectComposer(renderer);
    composer.addPass(new RenderPass(scene, camera));
    composer.addPass(new BloomAtResolution(new Vector2(800, 600), 0.85, 0.55, 0.12));
    const texts = new TextsPass(scene, labels);
    texts.clear = false;
    composer.addPass(texts);
    composer.addPass(new OutputPass());
    return composer;
  } catch {
    return undefined;
  }
}

/**
 * Disposes `controls`, taking their key listeners off `root`, the document the
 * canvas was in when they were made. OrbitControls looks the root up again at
 * dispose, and a canvas already taken out of the page is its own root, so
 * the listeners would stay on the document, holding the host and its context.
 */
function disposeControls(controls: OrbitControls, canvas: HTMLCanvasElement, root: Node): void {
  if (canvas.getRootNode() === root) return controls.dispose();
  Object.defineProperty(canvas, "getRootNode", { configurable: true, value: () => root });
  try {
    controls.dispose();
  } finally {
    delete (canvas as { getRootNode?: unknown }).getRootNode;
  }
}

/** A renderer on the canvas's WebGL 2 context, or nothing when it gives none or the renderer cannot be made. */
function openRenderer(canvas: HTMLCanvasElement, quality: DrawingQuality): WebGLRenderer | undefined {
  // three.js draws with WebGL 2 only; a canvas that offers just WebGL 1 gets the no-WebGL hint.
  const gl = canvas.getContext("webgl2", { ...CONTEXT_ATTRIBUTES, antialias: quality.antialias });
  if (!gl) return undefined;
  let renderer: WebGLRenderer;
  try {
    renderer = new WebGLRenderer({ canvas, context: gl, antialias: quality.antialias, powerPreference: "high-performance" });
  } catch {
    loseContext(gl);
    return undefined;
  }
  renderer.setPixelRatio(drawingPixelRatio(quality));
  return renderer;
}

/** Deep space: a dark fogged scene, a dim ambient light and the star field. */
function spaceScene(): Scene {
  const scene = new Scene();
  scene.background = new Color("#03050c");
  scene.fog = new Fog("#03050c", 26, 95);
  const ambient = new AmbientLight("#8899cc", 0.5);
  const stars = starField();
  scene.add(ambient, stars);
  return scene;
}

/** A camera that tours the scene by itself, slowing as it comes to rest, which a drag turns and the wheel zooms. */
function tourControls(camera: PerspectiveCamera, canvas: HTMLCanvasElement): OrbitControls {
  const controls = new OrbitControls(camera, canvas);
  controls.enableDamping = true;
  controls.dampingFactor = 0.06;
  controls.autoRotate = true;
  controls.autoRotateSpeed = 0.55;
  controls.minDistance = 3.5;
  controls.maxDistance = 42;
  return controls;
}

/** What a running host holds and gives back. */
interface SceneParts {
  canvas: HTMLCanvasElement;
  /** the document the canvas was in when the controls were made */
  root: Node;
  renderer: WebGLRenderer;
  scene: Scene;
  kit: SceneKit;
  mode: WarRoomSceneMode;
  camera: PerspectiveCamera;
  labelCamera: PerspectiveCamera;
  controls: OrbitControls;
  composer: EffectComposer | undefined;
}

/** Builds the host, or answers nothing when the canvas gives no WebGL 2 context or the mode cannot be built. */
export function createWarRoomScene(modeKey: string, canvas: HTMLCanvasElement): WarRoomSceneHost | undefined {
  const quality = drawingQuality();
  const renderer = openRenderer(canvas, quality);
  if (!renderer) return undefined;
  const kit = new SceneKit();
  const scene = spaceScene();
  const camera = new PerspectiveCamera(55, 1, 0.1, 220);
  const controls = tourControls(camera, canvas);
  const root = canvas.getRootNode();

  let mode: WarRoomSceneMode;
  try {
    mode = modeBuilder(modeKey)(kit);
  } catch {
    disposeControls(controls, canvas, root);
    releaseTree(scene);
    kit.dispose();
    releaseRenderer(renderer);
    return undefined;
  }
  scene.add(mode.group);
  camera.position.set(...mode.cameraPos);
  controls.target.set(0, modeKey === "flat" ? 0.6 : 0, 0);
  controls.update();
  const labelCamera = new PerspectiveCamera();
  // a software renderer goes without the glow
  const composer = quality.postPasses ? makeComposer(renderer, scene, camera, labelCamera) : undefined;
  // without the glow pass there is nothing to keep the texts out of: one camera draws both layers
  if (!composer) camera.layers.enable(LABEL_LAYER);
  return runHost({ canvas, root, renderer, scene, kit, mode, camera, labelCamera, controls, composer }, quality.tourRates);
}

/** The host over its parts: sized to the stage at once, its frame loop started. */
function runHost(parts: SceneParts, rates: FrameRates): WarRoomSceneHost {
  const { canvas, renderer, scene, camera, composer } = parts;
  const driver = new ModeDriver(parts.mode);
  const resize = (width: number, height: number) => {
    renderer.setSize(width, height, false);
    camera.aspect = width / Math.max(1, height);
    camera.updateProjectionMatrix();
    composer?.setSize(width, height);
  };
  // the canvas's own size once placed (useScene3d), else its stage's
  const parent = canvas.parentElement;
  resize(canvas.clientWidth || parent?.clientWidth || 800, canvas.clientHeight || parent?.clientHeight || 500);

  let hasData = false;
  const frames = startSceneLoop(parts, driver, rates, () => hasData);
  let disposed = false;
  return {
    setData: (snapshot) => {
      driver.setData(snapshot);
      hasData = snapshot.nodes.length > 0;
      frames.loop.setDemand(hasData ? "animating" : "still");
      frames.loop.request();
    },
    resize: (width, height) => {
      resize(width, height);
      frames.loop.request();
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      frames.stop();
      releaseParts(parts);
    },
    inspect: () => ({
      frames: frames.count(),
      drawn: drawnObjects(scene),
      geometries: renderer.info.memory.geometries,
      textures: renderer.info.memory.textures,
      disposed,
    }),
  };
}

/**
 * The host's frame loop: the mode's frame, the camera's turn, the scene with
 * its texts. A drag draws between frames; an empty room stands still.
 */
function startSceneLoop(parts: SceneParts, driver: ModeDriver, rates: FrameRates, hasData: () => boolean) {
  const { renderer, scene, camera, labelCamera, controls, composer } = parts;
  let frames = 0;
  let last: number | undefined;
  let framing = false;
  const loop = startFrameLoop(
    (now) => {
      const time = now / 1000;
      const dt = last === undefined ? 0 : Math.min(0.05, time - last);
      last = time;
      driver.frame(time, dt);
      framing = true;
      controls.update();
      framing = false;
      labelCamera.copy(camera);
      labelCamera.layers.set(LABEL_LAYER);
      if (composer) composer.render(dt);
      else renderer.render(scene, camera);
      frames++;
      // an empty room stands still until data, a new size or a drag comes
      loop.setDemand(hasData() ? "animating" : "still");
    },
    () => (last = undefined),
    "animating",
    rates,
  );
  // a drag turns the camera between frames (the frame's own turn is drawn already)
  const onControls = () => {
    if (!framing) loop.request();
  };
  controls.addEventListener("change", onControls);
  return {
    loop,
    count: () => frames,
    stop() {
      loop.stop();
      controls.removeEventListener("change", onControls);
    },
  };
}

/** Every GPU resource back, the context lost, the controls' listeners off the document. */
function releaseParts({ mode, scene, kit, controls, canvas, root, composer, renderer }: SceneParts): void {
  mode.dispose();
  releaseTree(scene, kit.shared);
  kit.dispose();
  disposeControls(controls, canvas, root);
  for (const pass of composer?.passes ?? []) pass.dispose();
  composer?.dispose();
  releaseRenderer(renderer);
}
