// The room every war-room floor draws in, written plainly in three.js with
// nothing of the page's code: a fogged scene with ambient light and a star
// field of 1,600 points, a camera touring on its own, drawn through the stock
// composer (the scene, UnrealBloomPass at no more than 800 × 600 pixels, a
// second scene pass for texts, the output pass).
//   ?plain the same scene drawn straight, without post-processing
//   ?software the software tier's drawing: straight, no antialiasing, texts in the one pass
//   ?w=&h= the canvas's size in CSS pixels, else the window's; ?dpr= its pixel ratio
//   ?fps= at most that many frames a second (bench/floors/pace.js)
import {
  AdditiveBlending,
  AmbientLight,
  BufferAttribute,
  BufferGeometry,
  CanvasTexture,
  Color,
  Fog,
  Mesh,
  MeshBasicMaterial,
  PerspectiveCamera,
  Points,
  PointsMaterial,
  Scene,
  SphereGeometry,
  Sprite,
  SpriteMaterial,
  Vector2,
  Vector3,
  WebGLRenderer,
} from "three";
import { OrbitControls } from "three/examples/jsm/controls/OrbitControls.js";
import { EffectComposer } from "three/examples/jsm/postprocessing/EffectComposer.js";
import { OutputPass } from "three/examples/jsm/postprocessing/OutputPass.js";
import { RenderPass } from "three/examples/jsm/postprocessing/RenderPass.js";
import { UnrealBloomPass } from "three/examples/jsm/postprocessing/UnrealBloomPass.js";
import { capOf, drawAt } from "./pace.js";
import { putUp } from "./around.js";

const STARS = 1600;
export const TEXT_LAYER = 1;
export const ADD = { transparent: true, blending: AdditiveBlending, depthWrite: false };
const BLOOM_PIXELS = 800 * 600;

export function direction(distance, out = new Vector3()) {
  const z = 2 * Math.random() - 1;
  const a = 2 * Math.PI * Math.random();
  const r = Math.sqrt(1 - z * z);
  return out.set(r * Math.cos(a) * distance, r * Math.sin(a) * distance, z * distance);
}

export function cloud(positions, colours, colour, size, opacity) {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(positions, 3));
  if (colours) geometry.setAttribute("color", new BufferAttribute(colours, 3));
  return new Points(geometry, new PointsMaterial({ color: colour, size, opacity, vertexColors: !!colours, sizeAttenuation: true, ...ADD }));
}

// A pool of `count` small glowing spheres in `parent`, each sent once from a
// point to another: `send` takes a resting one (none when all are on their
// way), `step` moves those on their way, growing and shrinking from `least`,
// and hands each one arriving to `arrived`.
export function sparkPool(parent, count, least) {
  const geometry = new SphereGeometry(0.075, 10, 8);
  const sparks = [];
  for (let i = 0; i < count; i++) {
    const mesh = new Mesh(geometry, new MeshBasicMaterial({ color: "#59e8ff", ...ADD }));
    mesh.visible = false;
    parent.add(mesh);
    sparks.push({ mesh, from: new Vector3(), to: new Vector3(), t: 1, duration: 1 });
  }
  return {
    send(from, to, colour, duration) {
      const spark = sparks.find((s) => s.t >= 1);
      if (!spark) return undefined;
      spark.from.copy(from);
      spark.to.copy(to);
      spark.t = 0;
      spark.duration = duration;
      spark.mesh.material.color.set(colour);
      spark.mesh.visible = true;
      return spark;
    },
    step(dt, arrived) {
      for (const spark of sparks) {
        if (spark.t >= 1) {
          spark.mesh.visible = false;
          continue;
        }
        spark.t = Math.min(1, spark.t + dt / spark.duration);
        spark.mesh.position.lerpVectors(spark.from, spark.to, spark.t);
        spark.mesh.scale.setScalar(least + 0.9 * Math.sin(Math.PI * spark.t));
        if (spark.t >= 1) arrived?.(spark);
      }
    },
  };
}

const glowTextures = new Map();
export function glowSprite(colour, scale, opacity) {
  if (!glowTextures.has(colour)) {
    const c = document.createElement("canvas");
    c.width = c.height = 128;
    const g = c.getContext("2d");
    const gradient = g.createRadialGradient(64, 64, 2, 64, 64, 64);
    gradient.addColorStop(0, colour);
    gradient.addColorStop(0.25, `${colour}cc`);
    gradient.addColorStop(1, `${colour}00`);
    g.fillStyle = gradient;
    g.fillRect(0, 0, 128, 128);
    glowTextures.set(colour, new CanvasTexture(c));
  }
  const sprite = new Sprite(new SpriteMaterial({ map: glowTextures.get(colour), opacity, ...ADD }));
  sprite.scale.setScalar(scale);
  return sprite;
}

function composerOf(renderer, scene, camera, textCamera) {
  const composer = new EffectComposer(renderer);
  composer.addPass(new RenderPass(scene, camera));
  const bloom = new UnrealBloomPass(new Vector2(800, 600), 0.85, 0.55, 0.12);
  const bloomSize = bloom.setSize.bind(bloom);
  bloom.setSize = (w, h) => {
    const k = Math.min(1, Math.sqrt(BLOOM_PIXELS / Math.max(1, w * h)));
    bloomSize(Math.max(1, Math.round(w * k)), Math.max(1, Math.round(h * k)));
  };
  composer.addPass(bloom);
  // texts go over the glow, without the background that would clear it
  const texts = new RenderPass(scene, textCamera);
  texts.clear = false;
  const drawTexts = texts.render.bind(texts);
  texts.render = (...args) => {
    const background = scene.background;
    scene.background = null;
    drawTexts(...args);
    scene.background = background;
  };
  composer.addPass(texts);
  composer.addPass(new OutputPass());
  return composer;
}

/**
 * Draws `objects` in the room, the camera at `eye` turning round `target`;
 * `animate(t, dt)` runs before each frame. Answers the frames drawn so far.
 */
export function room({ objects, eye, target = [0, 0, 0], animate }) {
  const query = new URLSearchParams(location.search);
  const software = query.has("software");
  const canvas = document.createElement("canvas");
  putUp(canvas);
  const gl = canvas.getContext("webgl2", { alpha: false, antialias: !software, depth: true, stencil: false, powerPreference: "high-performance" });
  const renderer = new WebGLRenderer({ canvas, context: gl, antialias: !software, powerPreference: "high-performance" });
  renderer.setPixelRatio(query.has("dpr") ? Number(query.get("dpr")) : Math.min(devicePixelRatio || 1, 2));

  const scene = new Scene();
  scene.background = new Color("#03050c");
  scene.fog = new Fog("#03050c", 26, 95);
  const stars = new Float32Array(STARS * 3);
  for (let i = 0; i < STARS; i++) direction(42 + 48 * Math.random()).toArray(stars, 3 * i);
  scene.add(new AmbientLight("#8899cc", 0.5), cloud(stars, undefined, "#a8c4ff", 0.34, 0.75), ...objects);

  const camera = new PerspectiveCamera(55, 1, 0.1, 220);
  camera.position.set(...eye);
  const controls = new OrbitControls(camera, canvas);
  Object.assign(controls, { enableDamping: true, dampingFactor: 0.06, autoRotate: true, autoRotateSpeed: 0.55, minDistance: 3.5, maxDistance: 42 });
  controls.target.set(...target);
  controls.update();

  const textCamera = new PerspectiveCamera();
  const composer = query.has("plain") || software ? undefined : composerOf(renderer, scene, camera, textCamera);
  if (software) camera.layers.enable(TEXT_LAYER);
  const width = Number(query.get("w")) || innerWidth;
  const height = Number(query.get("h")) || innerHeight;
  renderer.setSize(width, height, query.has("w"));
  camera.aspect = width / height;
  camera.updateProjectionMatrix();
  composer?.setSize(width, height);

  const drawn = { frames: 0 };
  let last;
  drawAt(capOf(query), (now) => {
    const t = now / 1000;
    const dt = last === undefined ? 0 : Math.min(0.05, t - last);
    last = t;
    animate(t, dt);
    controls.update();
    textCamera.copy(camera);
    textCamera.layers.set(TEXT_LAYER);
    if (composer) composer.render(dt);
    else renderer.render(scene, camera);
    drawn.frames++;
  });
  return drawn;
}

/** `window.__warFps.measure(ms)`: the frames a second drawn over `ms`. */
export function exposeFrames(drawn) {
  window.__warFps = {
    async measure(ms) {
      const from = drawn.frames;
      const start = performance.now();
      await new Promise((resolve) => setTimeout(resolve, ms));
      return { fps: ((drawn.frames - from) * 1000) / (performance.now() - start) };
    },
  };
}
