// The war room's floor: the objects of its neural mode, written plainly in
// three.js with nothing of the page's code. A fogged scene with a star field
// of 1,600 points, a core sphere with two glow sprites, five clusters (a
// cloud of 360 particles, a glow sprite, a sphere and seven translucent
// neurons each, a line to the core), 70 fibres rewritten every frame and a
// pool of 110 glowing signals, under a camera touring on its own; drawn
// through the stock composer: the scene, UnrealBloomPass at no more than
// 800 × 600 pixels, a second scene pass for texts, the output pass.
//   ?plain the same scene drawn straight, without post-processing
import {
  AdditiveBlending,
  AmbientLight,
  BufferAttribute,
  BufferGeometry,
  CanvasTexture,
  Color,
  Fog,
  Group,
  Line,
  LineBasicMaterial,
  LineSegments,
  Mesh,
  MeshBasicMaterial,
  PerspectiveCamera,
  PointLight,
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

const STARS = 1600;
const CLUSTERS = ["#4dd2ff", "#c9a7ff", "#ff9dd2", "#7dffc4", "#ffd76e"];
// where the clusters sit round the core, spread out so that none hides behind it
const PLACES = [
  [7, 1, 0.7],
  [-4.3, 2.6, 5.4],
  [1.6, -3.4, -5.9],
  [-5.6, 3.3, -2.3],
  [4.9, 4.9, 3.4],
];
const PARTICLES = 360;
const NEURONS = 7;
const SIGNALS = 110;
const TEXT_LAYER = 1;
const ADD = { transparent: true, blending: AdditiveBlending, depthWrite: false };

const canvas = document.createElement("canvas");
document.body.append(canvas);
const gl = canvas.getContext("webgl2", { alpha: false, antialias: true, depth: true, stencil: false, powerPreference: "high-performance" });
const renderer = new WebGLRenderer({ canvas, context: gl, antialias: true, powerPreference: "high-performance" });
renderer.setPixelRatio(Math.min(devicePixelRatio || 1, 2));

const scene = new Scene();
scene.background = new Color("#03050c");
scene.fog = new Fog("#03050c", 26, 95);

function direction(distance, out = new Vector3()) {
  const z = 2 * Math.random() - 1;
  const a = 2 * Math.PI * Math.random();
  const r = Math.sqrt(1 - z * z);
  return out.set(r * Math.cos(a) * distance, r * Math.sin(a) * distance, z * distance);
}

function cloud(positions, colours, colour, size, opacity) {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(positions, 3));
  if (colours) geometry.setAttribute("color", new BufferAttribute(colours, 3));
  return new Points(geometry, new PointsMaterial({ color: colour, size, opacity, vertexColors: !!colours, sizeAttenuation: true, ...ADD }));
}

const stars = new Float32Array(STARS * 3);
for (let i = 0; i < STARS; i++) direction(42 + 48 * Math.random()).toArray(stars, 3 * i);
scene.add(new AmbientLight("#8899cc", 0.5), cloud(stars, undefined, "#a8c4ff", 0.34, 0.75));

const glowTextures = new Map();
function glowSprite(colour, scale, opacity) {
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

const root = new Group();
const body = new Group();
const core = new Mesh(new SphereGeometry(0.85, 32, 24), new MeshBasicMaterial({ color: "#eaf3ff" }));
const glow = glowSprite("#8fc0ff", 5.4, 0.75);
const halo = glowSprite("#c9a7ff", 8.5, 0.4);
body.add(core, glow, halo, new PointLight("#bfd9ff", 1.3, 50));

const clusters = [];
const neurons = [];
const neuronGeometry = new SphereGeometry(0.13, 14, 10);
const white = new Color("#ffffff");
CLUSTERS.forEach((colour, p) => {
  const group = new Group();
  group.position.set(...PLACES[p]);
  const base = new Color(colour);
  const positions = new Float32Array(PARTICLES * 3);
  const colours = new Float32Array(PARTICLES * 3);
  const at = new Vector3();
  for (let j = 0; j < PARTICLES; j++) {
    const r = Math.random() ** 1.8 * 2.3;
    direction(r, at).y *= 0.62;
    at.toArray(positions, 3 * j);
    base
      .clone()
      .lerp(white, Math.max(0, 1 - r / 2.3) * 0.55)
      .toArray(colours, 3 * j);
  }
  group.add(cloud(positions, colours, undefined, 0.11, 0.9), glowSprite(colour, 2.6, 0.4));
  group.add(new Mesh(new SphereGeometry(0.24, 16, 12), new MeshBasicMaterial({ color: colour })));
  for (let k = 0; k < NEURONS; k++) {
    const mesh = new Mesh(neuronGeometry, new MeshBasicMaterial({ color: colour, transparent: true, opacity: 0.95 }));
    const a = (2 * Math.PI * k) / NEURONS + p;
    const d = 2.3 * (0.45 + 0.22 * (k % 3));
    mesh.position.set(Math.cos(a) * d, Math.random() - 0.5, Math.sin(a) * d);
    group.add(mesh);
    neurons.push({ group, mesh, base, flash: 0 });
  }
  const line = new Line(new BufferGeometry().setFromPoints([new Vector3(), group.position]), new LineBasicMaterial({ color: colour, opacity: 0.3, ...ADD }));
  body.add(group, line);
  clusters.push({ group, spin: 0.04 + 0.015 * p });
});

// the core to every neuron, and each neuron to the next of its cluster
const fibres = new BufferAttribute(new Float32Array(CLUSTERS.length * NEURONS * 4 * 3), 3);
const fibreGeometry = new BufferGeometry();
fibreGeometry.setAttribute("position", fibres);
body.add(new LineSegments(fibreGeometry, new LineBasicMaterial({ color: "#6fa8ff", opacity: 0.16, ...ADD })));
root.add(body);
scene.add(root);

const a = new Vector3();
const b = new Vector3();
function rewriteFibres() {
  let v = 0;
  for (let c = 0; c < CLUSTERS.length; c++) {
    const centre = clusters[c].group.position;
    for (let k = 0; k < NEURONS; k++) {
      a.copy(neurons[c * NEURONS + k].mesh.position).applyMatrix4(clusters[c].group.matrix);
      b.copy(neurons[c * NEURONS + ((k + 1) % NEURONS)].mesh.position).applyMatrix4(clusters[c].group.matrix);
      fibres.setXYZ(v++, centre.x, centre.y, centre.z);
      fibres.setXYZ(v++, a.x, a.y, a.z);
      fibres.setXYZ(v++, a.x, a.y, a.z);
      fibres.setXYZ(v++, b.x, b.y, b.z);
    }
  }
  fibres.needsUpdate = true;
}

const signalGeometry = new SphereGeometry(0.075, 10, 8);
const signals = [];
for (let i = 0; i < SIGNALS; i++) {
  const mesh = new Mesh(signalGeometry, new MeshBasicMaterial({ color: "#59e8ff", ...ADD }));
  mesh.visible = false;
  root.add(mesh);
  signals.push({ mesh, from: new Vector3(), to: new Vector3(), t: 1, duration: 1, neuron: null, outward: true });
}
const centre = new Vector3();
function send(outward) {
  const signal = signals.find((s) => s.t >= 1);
  if (!signal) return;
  const neuron = neurons[Math.floor(Math.random() * neurons.length)];
  neuron.mesh.getWorldPosition(a);
  root.worldToLocal(a);
  signal.from.copy(outward ? centre : a);
  signal.to.copy(outward ? a : centre);
  signal.t = 0;
  signal.duration = 0.8 + 0.1 * signal.from.distanceTo(signal.to);
  signal.mesh.material.color.set(outward ? "#dfe9ff" : neuron.base);
  signal.mesh.visible = true;
  signal.neuron = neuron;
  signal.outward = outward;
}

function animate(t, dt) {
  core.scale.setScalar(1 + 0.08 * Math.sin(1.6 * t));
  glow.material.opacity = 0.6 + 0.12 * Math.sin(1.6 * t);
  halo.material.rotation = 0.1 * t;
  body.rotation.y += 0.045 * dt;
  for (const cluster of clusters) {
    cluster.group.rotation.y += cluster.spin * dt;
    cluster.group.updateMatrix();
  }
  root.updateMatrixWorld(true);
  if (Math.random() < 0.55) send(true);
  if (Math.random() < 0.4) send(false);
  for (const signal of signals) {
    if (signal.t >= 1) {
      signal.mesh.visible = false;
      continue;
    }
    signal.t = Math.min(1, signal.t + dt / signal.duration);
    signal.mesh.position.lerpVectors(signal.from, signal.to, signal.t);
    signal.mesh.scale.setScalar(0.6 + 0.9 * Math.sin(Math.PI * signal.t));
    if (signal.t < 1) continue;
    if (signal.outward) signal.neuron.flash = Math.max(signal.neuron.flash, 0.35);
    else glow.material.opacity = Math.max(glow.material.opacity, 0.82);
  }
  for (const neuron of neurons) {
    if (neuron.flash > 0) neuron.flash = Math.max(0, neuron.flash - 1.1 * dt);
    neuron.mesh.material.color.copy(neuron.base).lerp(white, neuron.flash * 0.35);
    neuron.mesh.scale.setScalar(1 + 0.35 * neuron.flash);
  }
  rewriteFibres();
}

const camera = new PerspectiveCamera(55, 1, 0.1, 220);
camera.position.set(0, 5.4, 13.5);
const controls = new OrbitControls(camera, canvas);
Object.assign(controls, { enableDamping: true, dampingFactor: 0.06, autoRotate: true, autoRotateSpeed: 0.55, minDistance: 3.5, maxDistance: 42 });
controls.update();

const BLOOM_PIXELS = 800 * 600;
let composer;
const textCamera = new PerspectiveCamera();
if (!new URLSearchParams(location.search).has("plain")) {
  composer = new EffectComposer(renderer);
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
}
renderer.setSize(innerWidth, innerHeight, false);
camera.aspect = innerWidth / innerHeight;
camera.updateProjectionMatrix();
composer?.setSize(innerWidth, innerHeight);

let frames = 0;
let last;
function frame(now) {
  requestAnimationFrame(frame);
  const t = now / 1000;
  const dt = last === undefined ? 0 : Math.min(0.05, t - last);
  last = t;
  animate(t, dt);
  controls.update();
  textCamera.copy(camera);
  textCamera.layers.set(TEXT_LAYER);
  if (composer) composer.render(dt);
  else renderer.render(scene, camera);
  frames++;
}
requestAnimationFrame(frame);

async function measure(ms) {
  const from = frames;
  const start = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  return { fps: ((frames - from) * 1000) / (performance.now() - start) };
}
window.__warFps = { measure };
