// The avatar stage's engine: loads a VRM model into a WebGL canvas, lights and
// post-processes it, and animates breathing, blinks, saccades, the mouth and
// head sway while the figure speaks or has just been woken; then it settles
// into its rest pose and draws nothing until something changes (a frame of
// the figure costs a software renderer some 30 ms of processor time). Optional features that fail are logged and left out; every GPU
// resource goes on dispose. A lost context stops the drawing and lets go of
// what was built on it; the stage is told of the loss, and of the restore, on
// which it mounts a new engine.
import { VRMLoaderPlugin, VRMUtils, type VRM } from "@pixiv/three-vrm";
import * as THREE from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import { EffectComposer } from "three/examples/jsm/postprocessing/EffectComposer.js";
import { OutputPass } from "three/examples/jsm/postprocessing/OutputPass.js";
import type { Pass } from "three/examples/jsm/postprocessing/Pass.js";
import { RenderPass } from "three/examples/jsm/postprocessing/RenderPass.js";
import { SSAOPass } from "three/examples/jsm/postprocessing/SSAOPass.js";
import { ShaderPass } from "three/examples/jsm/postprocessing/ShaderPass.js";
import { releaseContext, watchContextLoss } from "../../lib/render/contextLoss";
import { drawingPixelRatio, drawingQuality, type DrawingQuality } from "../../lib/render/drawingQuality";
import { FrameLoop } from "../../lib/render/frameLoop";
import { releaseRenderer, sharedTexturesOf } from "../../lib/render/releaseThree";
import { convertToonMaterials } from "./materials";
import { FigureMotion, RESTING_GAZE, type BlinkShape, type Figure } from "./figureMotion";
import { closedMouth, type MouthWeights, type Rng, type SpeechLine } from "./motion";
import { lowerArms } from "./pose";
import { recolorOutfit } from "./recolor";

export interface StageEngine {
  setSpeech(lines: readonly SpeechLine[] | null): void;
  /** Whether the interview's reply is being spoken: the figure moves for as long, gaps between words included. */
  setSpeaking(speaking: boolean): void;
  /** Something is about to sound (speech audio queued): the figure moves, and rests again once all is quiet. */
  wake(): void;
  dispose(): void;
}

export interface MountOptions {
  modelUrl?: string;
  avatarId?: string;
  rng?: Rng;
  /** the level (RMS, 0..1) of the speech audio playing now; the mouth follows it while it sounds */
  audioLevel?: () => number;
  /** the canvas's WebGL context was lost: nothing is drawn any more */
  onContextLost?: () => void;
  /** the lost context is back; this engine stays stopped, and gives it back on dispose */
  onContextRestored?: () => void;
}

export const DRESS_CODE_KEY = "iv_dress_code";
export const CONTEXT_LOST = "WebGL context lost——降级纯文字模式";
/** The window event the desktop shell sends when the window is minimised or restored. */
const MINIMIZE_EVENT = "orvik:native-minimize";
const BLINK_SHAPES = new Set(["eyeblinkleft", "eyeblinkright", "fcl_eye_close_l", "fcl_eye_close_r"]);

/** Adds 0.18 of each bright pixel's own colour: a soft highlight without a blur. */
const HIGHLIGHT_SHADER = {
  uniforms: { tDiffuse: { value: null } },
  vertexShader: "varying vec2 vUv; void main() { vUv = uv; gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0); }",
  fragmentShader: `uniform sampler2D tDiffuse; varying vec2 vUv;
    void main() {
      vec4 c = texture2D(tDiffuse, vUv);
      float l = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
      gl_FragColor = vec4(c.rgb + 0.18 * c.rgb * smoothstep(0.72, 1.0, l), c.a);
    }`,
};

const warn = (text: string) => console.warn(`[stage] ${text}`);

function dressCodeOn(): boolean {
  try {
    return globalThis.localStorage?.getItem(DRESS_CODE_KEY) === "1";
  } catch {
    return false;
  }
}

function fallbackBlinkShapes(root: THREE.Object3D): BlinkShape[] {
  const shapes: BlinkShape[] = [];
  root.traverse((object) => {
    const mesh = object as THREE.Mesh;
    if (!mesh.isMesh || !mesh.morphTargetDictionary) return;
    for (const [name, index] of Object.entries(mesh.morphTargetDictionary)) if (BLINK_SHAPES.has(name.toLowerCase())) shapes.push({ mesh, index });
  });
  return shapes;
}

/** What the engine draws with; kept together so one dispose frees it all. */
class Gpu {
  readonly renderer: THREE.WebGLRenderer;
  readonly scene = new THREE.Scene();
  readonly camera = new THREE.PerspectiveCamera(30, 1, 0.05, 20);
  composer: EffectComposer | null = null;
  ssao: SSAOPass | null = null;
  private passes: Pass[] = [];
  private environment: THREE.PMREMGenerator | null = null;
  private envMap: THREE.WebGLRenderTarget | null = null;

  constructor(canvas: HTMLCanvasElement, quality: DrawingQuality) {
    this.renderer = new THREE.WebGLRenderer({ canvas, alpha: true, antialias: quality.antialias });
    this.renderer.setClearColor(0x000000, 0);
    this.renderer.setPixelRatio(drawingPixelRatio(quality));
    try {
      this.renderer.toneMapping = THREE.ACESFilmicToneMapping;
      this.renderer.toneMappingExposure = 1;
      this.renderer.outputColorSpace = THREE.SRGBColorSpace;
    } catch {
      warn("质感 tonemapping 设置失败（降级基础渲染）");
    }
    this.camera.position.set(0, 1.42, 1.12);
    this.camera.lookAt(0, 1.32, 0);
    try {
      this.environment = new THREE.PMREMGenerator(this.renderer);
      const room = new RoomEnvironment();
      this.envMap = this.environment.fromScene(room, 0.04);
      room.dispose();
      this.scene.environment = this.envMap.texture;
      this.scene.environmentIntensity = 0.55;
    } catch {
      warn("HDRI 环境光失败（降级纯灯光）");
    }
    const light = (colour: number, intensity: number, at: [number, number, number]) => {
      const l = new THREE.DirectionalLight(colour, intensity);
      l.position.set(...at);
      this.scene.add(l);
    };
    light(0xf2b263, 1.15, [0.9, 1.9, 1.3]);
    light(0x7f9bff, 0.35, [-1.5, 1.1, 0.9]);
    light(0xbfd8ff, 0.9, [-0.2, 2.1, -1.4]);
    this.scene.add(new THREE.AmbientLight(0x4a4036, 0.35));
  }

  buildComposer(): void {
    try {
      const composer = new EffectComposer(this.renderer);
      const passes: Pass[] = [new RenderPass(this.scene, this.camera)];
      try {
        const ssao = new SSAOPass(this.scene, this.camera, 1, 1);
        ssao.kernelRadius = 12;
        ssao.minDistance = 0.0008;
        ssao.maxDistance = 0.06;
        this.ssao = ssao;
        passes.push(ssao);
      } catch {
        warn("SSAO 不可用（跳过）");
      }
      passes.push(new ShaderPass(HIGHLIGHT_SHADER), new OutputPass());
      for (const pass of passes) composer.addPass(pass);
      this.passes = passes;
      this.composer = composer;
    } catch {
      warn("后处理管线失败（降级基础渲染）");
      for (const pass of this.passes) pass.dispose();
      this.passes = [];
      this.ssao = null;
    }
  }

  resize(width: number, height: number): void {
    if (width <= 0 || height <= 0) return;
    this.renderer.setSize(width, height, false);
    this.composer?.setPixelRatio(this.renderer.getPixelRatio());
    this.composer?.setSize(width, height);
    this.camera.aspect = width / height;
    this.camera.updateProjectionMatrix();
  }

  draw(): void {
    if (this.composer) this.composer.render();
    else this.renderer.render(this.scene, this.camera);
  }

  dispose(shared: Iterable<THREE.Texture> = []): void {
    const quietly = (fn: () => void) => {
      try {
        fn();
      } catch {
        /* already gone */
      }
    };
    for (const pass of this.passes) quietly(() => pass.dispose());
    // what the ambient-occlusion pass's own dispose leaves
    quietly(() => this.ssao?.noiseTexture.dispose());
    quietly(() => this.ssao?.ssaoMaterial.dispose());
    quietly(() => this.ssao?.normalRenderTarget.depthTexture?.dispose());
    quietly(() => this.composer?.dispose());
    quietly(() => this.envMap?.dispose());
    quietly(() => this.environment?.dispose());
    releaseRenderer(this.renderer, shared);
  }
}

function loadVrm(url: string): Promise<{ root: THREE.Group; vrm: VRM }> {
  const loader = new GLTFLoader();
  loader.register((parser) => new VRMLoaderPlugin(parser));
  return loader.loadAsync(url).then((gltf) => {
    const vrm = gltf.userData.vrm as VRM | undefined;
    if (!vrm) {
      VRMUtils.deepDispose(gltf.scene);
      throw new Error("stage: 模型不是有效 VRM");
    }
    return { root: gltf.scene, vrm };
  });
}

/** What a test build's `window.__ivStage` shows of the stage once a model is in. */
export interface StageDebug {
  root: THREE.Object3D;
  renderScene: THREE.Scene;
  vrmSceneIsGltfScene: boolean;
  avatarId: string | undefined;
  humanoid: VRM["humanoid"];
  humanBones: string[];
  expressionManager: VRM["expressionManager"];
  vrmUpdate: (dt: number) => void;
  /** frames drawn so far, the latest blink weight and mouth shapes */
  frames: number;
  blink: number;
  mouth: MouthWeights;
  /** what the renderer still holds on the GPU */
  memory: () => { geometries: number; textures: number; programs: number };
  disposed: boolean;
}

/** The model loaded and made ready for the stage, in the scene; nothing of it is left when that fails. */
async function loadFigure(gpu: Gpu, url: string, avatarId: string | undefined): Promise<{ model: THREE.Group; vrm: VRM; blinkShapes: BlinkShape[] }> {
  let root: THREE.Group | undefined;
  try {
    const loaded = await loadVrm(url);
    root = loaded.root;
    VRMUtils.removeUnnecessaryVertices(root);
    VRMUtils.rotateVRM0(loaded.vrm);
    convertToonMaterials(root, warn);
    if (dressCodeOn()) recolorOutfit(root, avatarId);
    root.traverse((o) => {
      if (/robo/i.test(o.name)) o.visible = false;
    });
    const blinkShapes = fallbackBlinkShapes(root);
    gpu.scene.add(root);
    return { model: root, vrm: loaded.vrm, blinkShapes };
  } catch (err) {
    if (root) VRMUtils.deepDispose(root);
    throw err;
  }
}

/** The stage as a test build's `window.__ivStage` shows it. */
function stageDebug(gpu: Gpu, model: THREE.Group, vrm: VRM, avatarId: string | undefined): StageDebug {
  const debug: StageDebug = {
    root: model,
    renderScene: gpu.scene,
    vrmSceneIsGltfScene: vrm.scene === model,
    avatarId,
    humanoid: vrm.humanoid,
    humanBones: Object.keys(vrm.humanoid.humanBones),
    expressionManager: vrm.expressionManager,
    vrmUpdate: (dt) => vrm.update(dt),
    frames: 0,
    blink: 0,
    mouth: closedMouth(),
    memory: () => {
      const { geometries, textures } = gpu.renderer.info.memory;
      return { geometries, textures, programs: gpu.renderer.info.programs?.length ?? 0 };
    },
    disposed: false,
  };
  if (__TEST_HOOKS__) (globalThis as { __ivStage?: StageDebug }).__ivStage = debug;
  return debug;
}

/** The figure posed for the stage: arms lowered, eyes on a gaze target, the camera at its head. */
function poseFigure(gpu: Gpu, vrm: VRM, blinkShapes: BlinkShape[]): Figure {
  lowerArms(vrm);
  const gaze = new THREE.Object3D();
  gaze.position.set(...RESTING_GAZE);
  gpu.scene.add(gaze);
  if (vrm.lookAt) vrm.lookAt.target = gaze;
  const headRaw = vrm.humanoid.getRawBoneNode("head");
  if (headRaw) {
    const y = headRaw.getWorldPosition(new THREE.Vector3()).y;
    gpu.camera.position.set(0, y + 0.04, 1.12);
    gpu.camera.lookAt(0, y - 0.14, 0);
  }
  return { vrm, blinkShapes, gaze, head: vrm.humanoid.getNormalizedBoneNode("head"), spine: vrm.humanoid.getNormalizedBoneNode("spine") };
}

/** Nothing is drawn while the window is minimised; the clock picks up with a fresh step. The returned call stops watching. */
function pauseWhileMinimized(loop: FrameLoop, resume: () => void): () => void {
  const onMinimize = (event: Event) => {
    if ((event as CustomEvent<{ minimized?: boolean }>).detail?.minimized === true) {
      loop.stop();
      resume();
    } else loop.start();
  };
  window.addEventListener(MINIMIZE_EVENT, onMinimize);
  return () => window.removeEventListener(MINIMIZE_EVENT, onMinimize);
}

/** Watches the canvas's context; a loss before the model is in takes the stage down as soon as it is. */
function watchDrawing(canvas: HTMLCanvasElement, options: MountOptions) {
  const drawing = { lost: false, takeDown: undefined as (() => void) | undefined, unwatch: () => {} };
  drawing.unwatch = watchContextLoss(canvas, {
    lost: () => {
      if (drawing.lost) return;
      drawing.lost = true;
      drawing.takeDown?.();
      warn(CONTEXT_LOST);
      options.onContextLost?.();
    },
    restored: () => options.onContextRestored?.(),
  });
  return drawing;
}

export async function mountAvatarStage(canvas: HTMLCanvasElement, options: MountOptions = {}): Promise<StageEngine> {
  const avatarId = options.avatarId;
  const drawing = watchDrawing(canvas, options);
  const quality = drawingQuality();
  const gpu = new Gpu(canvas, quality);
  let loaded: Awaited<ReturnType<typeof loadFigure>>;
  try {
    loaded = await loadFigure(gpu, options.modelUrl ?? "/avatars/velka.vrm", avatarId);
  } catch (err) {
    // the stage's own release of the context is no loss to report
    drawing.unwatch();
    gpu.dispose();
    throw err;
  }
  const { model, vrm } = loaded;
  const debug = stageDebug(gpu, model, vrm, avatarId);
  const figure = poseFigure(gpu, vrm, loaded.blinkShapes);
  // a software renderer draws the scene straight to the canvas, without the passes over it
  if (quality.postPasses) gpu.buildComposer();
  // the canvas is only as wide as the figure needs (avatar.css): the stage's backdrop around it is painted once
  gpu.resize(canvas.clientWidth, canvas.clientHeight);
  // a new size clears the drawing buffer: the figure is drawn again, moving or not
  const observer =
    typeof ResizeObserver === "function"
      ? new ResizeObserver(() => {
          gpu.resize(canvas.clientWidth, canvas.clientHeight);
          loop.request();
        })
      : null;
  observer?.observe(canvas);

  const motion = new FigureMotion(figure, debug, {
    rng: options.rng ?? Math.random,
    audioLevel: options.audioLevel,
    draw: () => gpu.draw(),
    setDemand: (demand) => loop.setDemand(demand),
  });
  // nothing is drawn while the page is hidden or the window minimised
  const loop = new FrameLoop(motion.frame, motion.resume, "animating", quality.rates);
  loop.start();
  const unpause = pauseWhileMinimized(loop, motion.resume);

  // everything built on the context, given back; at a loss too, before a restored
  // context could be told to delete objects of the one that was lost
  let takenDown = false;
  const takeDown = () => {
    if (takenDown) return;
    takenDown = true;
    loop.stop();
    unpause();
    observer?.disconnect();
    motion.closeMouth();
    // asked while the renderer still knows the model's materials
    const shared = sharedTexturesOf(gpu.renderer, model);
    gpu.scene.remove(model);
    VRMUtils.deepDispose(model);
    gpu.dispose(shared);
    debug.disposed = true;
    const g = globalThis as { __ivStage?: StageDebug };
    if (__TEST_HOOKS__ && g.__ivStage === debug) delete g.__ivStage;
  };
  drawing.takeDown = takeDown;
  if (drawing.lost) takeDown();

  let disposed = false;
  return {
    setSpeech: (next) => motion.setSpeech(next),
    setSpeaking: (speaking) => motion.setSpeaking(speaking),
    wake: () => motion.wake(),
    dispose() {
      if (disposed) return;
      disposed = true;
      // the stage's own release of the context is no loss to report
      drawing.unwatch();
      takeDown();
      // a context the browser restored after a loss
      releaseContext(canvas);
    },
  };
}
