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
import { drawingPixelRatio, drawingQuality } from "../../lib/render/drawingQuality";
import { startFrameLoop } from "../../lib/render/frameLoop";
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

/** Builds the host, or answers nothing when the canvas gives no WebGL 2 context or the mode cannot be built. */
export function createWarRoomScene(modeKey: string, canvas: HTMLCanvasElement): WarRoomSceneHost | undefined {
  // three.js draws with WebGL 2 only; a canvas that offers just WebGL 1 gets the no-WebGL hint.
  const quality = drawingQuality();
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

  const kit = new SceneKit();
  const scene = new Scene();
  scene.background = new Color("#03050c");
  scene.fog = new Fog("#03050c", 26, 95);
  const ambient = new AmbientLight("#8899cc", 0.5);
  const stars = starField();
  scene.add(ambient, stars);

  const camera = new PerspectiveCamera(55, 1, 0.1, 220);
  const controls = new OrbitControls(camera, canvas);
  const root = canvas.getRootNode();
  controls.enableDamping = true;
  controls.dampingFactor = 0.06;
  controls.autoRotate = true;
  controls.autoRotateSpeed = 0.55;
  controls.minDistance = 3.5;
  controls.maxDistance = 42;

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
  const driver = new ModeDriver(mode);

  const resize = (width: number, height: number) => {
    renderer.setSize(width, height, false);
    camera.aspect = width / Math.max(1, height);
    camera.updateProjectionMatrix();
    composer?.setSize(width, height);
  };
  // the canvas's own size once placed (useScene3d), else its stage's
  const parent = canvas.parentElement;
  resize(canvas.clientWidth || parent?.clientWidth || 800, canvas.clientHeight || parent?.clientHeight || 500);

  let frames = 0;
  let last: number | undefined;
  let hasData = false;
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
      loop.setDemand(hasData ? "animating" : "still");
    },
    () => (last = undefined),
    "animating",
    quality.tourRates,
  );
  // a drag turns the camera between frames (the frame's own turn is drawn already)
  const onControls = () => {
    if (!framing) loop.request();
  };
  controls.addEventListener("change", onControls);

  let disposed = false;
  return {
    setData: (snapshot) => {
      driver.setData(snapshot);
      hasData = snapshot.nodes.length > 0;
      loop.setDemand(hasData ? "animating" : "still");
      loop.request();
    },
    resize: (width, height) => {
      resize(width, height);
      loop.request();
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      loop.stop();
      controls.removeEventListener("change", onControls);
      mode.dispose();
      releaseTree(scene, kit.shared);
      kit.dispose();
      disposeControls(controls, canvas, root);
      for (const pass of composer?.passes ?? []) pass.dispose();
      composer?.dispose();
      releaseRenderer(renderer);
    },
    inspect: () => ({
      frames,
      drawn: drawnObjects(scene),
      geometries: renderer.info.memory.geometries,
      textures: renderer.info.memory.textures,
      disposed,
    }),
  };
}
