// The neural stage's floor: the objects the stage draws under stress, written
// plainly in three.js with nothing of the page's code but its shaders, which
// it imports: what each point and shell costs to draw is the stage's very
// own, while the scene, its buffers and its updates are the floor's. Two rim-lit
// translucent hemisphere shells, the decorative field (8,000 breathing
// neurons, 8,936 fibre segments), the core glow and ten ripple sprites,
// 4,096 nodes, 8,192 edges of six segments, and up to 192 pulses with a
// five-point trail; 1,000 pulses a second, at most 48 a frame. Each frame
// uploads what the stage's does: every pulse point, the nodes' glow while
// any glows, and the colours of the lit edges in blocks of 16 edges. No
// post-processing, as the stage has none.
//   ?w=&h= the canvas's size in CSS pixels (the stage's), else the window's
//   ?dpr= its pixel ratio; ?fps= at most that many frames a second (bench/floors/pace.js)
//   ?nodes=&edges=&rate= other counts and pulses a second, as a tab's data gives them
//   ?software the software tier's drawing: no antialiasing, no decorative field
//   ?after=MS nothing drawn until MS after the page's load
//   ?still nothing moves (motion paused): no pulses, no breathing, and each
//   frame writes the nodes and edges anew, as the data's snapshot that asked for it does
import {
  AdditiveBlending,
  BufferAttribute,
  BufferGeometry,
  CanvasTexture,
  Color,
  DoubleSide,
  DynamicDrawUsage,
  Group,
  LineBasicMaterial,
  LineSegments,
  Mesh,
  PerspectiveCamera,
  Points,
  Scene,
  ShaderMaterial,
  SphereGeometry,
  Sprite,
  SpriteMaterial,
  SRGBColorSpace,
  WebGLRenderer,
} from "three";
import { DECOR_FRAGMENT, DECOR_VERTEX, NODE_FRAGMENT, NODE_VERTEX, PULSE_FRAGMENT, PULSE_VERTEX, SHELL_FRAGMENT, SHELL_VERTEX } from "../../web/neural/scene/pointShaders";
import { capOf, drawAt } from "./pace.js";
import { putUp } from "./around.js";

const query = new URLSearchParams(location.search);
const count = (name, otherwise) => (query.has(name) ? Number(query.get(name)) : otherwise);
const NODES = count("nodes", 4096);
const EDGES = count("edges", 8192);
const SEGMENTS = 6;
const EDGE_VERTICES = 2 * SEGMENTS;
const NEURONS = 8000;
const CLUSTERS = 8;
const BUNDLES = 64;
const FIBRES = 8936;
const PULSES = 192;
const TRAIL = 5;
const RIPPLES = 10;
const STILL = query.has("still");
const RATE = STILL ? 0 : count("rate", 1000);
const SOFTWARE = query.has("software");
const MOST_A_FRAME = 48;
const RADIUS = 96;
const GAP = 5;

const width = Number(query.get("w")) || innerWidth;
const height = Number(query.get("h")) || innerHeight;
const ratio = count("dpr", Math.min(2, devicePixelRatio || 1));

let seed = 20261220;
const random = () => {
  seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
  return seed / 4294967296;
};

/** A point of the hemisphere on `side` (±1), at `depth` of the shell's radius in a random direction. */
function inShell(side, depth, out = []) {
  const z = 2 * random() - 1;
  const a = 2 * Math.PI * random();
  const r = Math.sqrt(1 - z * z);
  const ux = Math.abs(r * Math.cos(a));
  const uy = r * Math.sin(a);
  const rho = ellipsoid(ux, uy, z) * RADIUS * depth;
  out[0] = side * (ux * rho + GAP);
  out[1] = uy * rho;
  out[2] = z * rho;
  return out;
}

function ellipsoid(x, y, z) {
  return 1 / Math.sqrt((x * x) / 0.55 + (y * y) / 0.61 + z * z);
}

/** A buffer attribute whose changed items go up in blocks of `block` items, as few and as small as the changes allow. */
function dynamic(items, size, block = 256) {
  const attribute = new BufferAttribute(new Float32Array(items * size), size);
  attribute.setUsage(DynamicDrawUsage);
  const dirty = new Uint8Array(Math.ceil(items / block));
  return {
    attribute,
    array: attribute.array,
    mark(first, count = 1) {
      if (count > 0) dirty.fill(1, Math.floor(first / block), Math.floor((first + count - 1) / block) + 1);
    },
    upload() {
      let any = false;
      for (let b = 0; b < dirty.length; b++) {
        if (!dirty[b]) continue;
        if (!any) attribute.clearUpdateRanges();
        any = true;
        dirty[b] = 0;
        attribute.addUpdateRange(b * block * size, Math.min(block, items - b * block) * size);
      }
      if (any) attribute.needsUpdate = true;
    },
  };
}

const glowing = (vertexShader, fragmentShader, uniforms) =>
  new ShaderMaterial({ vertexShader, fragmentShader, uniforms, transparent: true, blending: AdditiveBlending, depthWrite: false });

function shells() {
  const group = new Group();
  for (const side of [1, -1]) {
    const geometry = new SphereGeometry(1, 56, 40);
    const p = geometry.getAttribute("position");
    for (let i = 0; i < p.count; i++) {
      const x = Math.abs(p.getX(i));
      const r = ellipsoid(x, p.getY(i), p.getZ(i)) * RADIUS;
      p.setXYZ(i, side * (x * r + GAP), p.getY(i) * r, p.getZ(i) * r);
    }
    geometry.computeVertexNormals();
    const material = new ShaderMaterial({
      vertexShader: SHELL_VERTEX,
      fragmentShader: SHELL_FRAGMENT,
      uniforms: { uOpacity: { value: 0.3 } },
      transparent: true,
      side: DoubleSide,
      depthWrite: false,
    });
    const mesh = new Mesh(geometry, material);
    mesh.frustumCulled = false;
    group.add(mesh);
  }
  return group;
}

function decor() {
  const positions = new Float32Array(NEURONS * 3);
  const colours = new Float32Array(NEURONS * 3);
  const seeds = new Float32Array(NEURONS);
  const colour = new Color();
  const outer = [];
  for (let i = 0; i < NEURONS; i++) {
    const cluster = i % CLUSTERS;
    const far = random() < 0.62;
    inShell(cluster % 2 ? 1 : -1, far ? 0.82 + 0.15 * random() : 0.42 + 0.34 * random()).forEach((v, k) => (positions[3 * i + k] = v));
    colour.setHSL(cluster / CLUSTERS, 0.7, far ? 0.3 : 0.16).toArray(colours, 3 * i);
    seeds[i] = random();
    if (far) outer.push(i);
  }
  const cloud = new BufferGeometry();
  cloud.setAttribute("position", new BufferAttribute(positions, 3));
  cloud.setAttribute("aColor", new BufferAttribute(colours, 3));
  cloud.setAttribute("aSeed", new BufferAttribute(seeds, 1));
  const neurons = new Points(
    cloud,
    glowing(DECOR_VERTEX, DECOR_FRAGMENT, { uTime: { value: 0 }, uDpr: { value: ratio }, uDecorDim: { value: 1 } }),
  );
  // short strokes out of the outer neurons, then bundles of six segments between clusters
  const lines = new Float32Array(FIBRES * 6);
  const lineColours = new Float32Array(FIBRES * 6);
  const strokes = FIBRES - BUNDLES * SEGMENTS;
  for (let s = 0; s < strokes; s++) {
    const from = outer[s % outer.length];
    for (let k = 0; k < 3; k++) {
      const v = positions[3 * from + k];
      lines[6 * s + k] = v;
      lines[6 * s + 3 + k] = v * 0.97 + 8 * (random() - 0.5);
      lineColours[6 * s + k] = 0.8 * colours[3 * from + k];
      lineColours[6 * s + 3 + k] = 0.6 * colours[3 * from + k];
    }
  }
  const a = [];
  const b = [];
  for (let o = 0; o < BUNDLES; o++) {
    inShell(o % 2 ? 1 : -1, 0.6, a);
    inShell(o % 2 ? 1 : -1, 0.6, b);
    for (let t = 0; t < SEGMENTS; t++) {
      const at = strokes + o * SEGMENTS + t;
      for (let k = 0; k < 3; k++) {
        const bow = (u) => (1 - u) * (1 - u) * a[k] + 2 * (1 - u) * u * 0.3 * (a[k] + b[k]) + u * u * b[k];
        lines[6 * at + k] = bow(t / SEGMENTS);
        lines[6 * at + 3 + k] = bow((t + 1) / SEGMENTS);
        lineColours[6 * at + k] = lineColours[6 * at + 3 + k] = 0.15;
      }
    }
  }
  const fibreGeometry = new BufferGeometry();
  fibreGeometry.setAttribute("position", new BufferAttribute(lines, 3));
  fibreGeometry.setAttribute("color", new BufferAttribute(lineColours, 3));
  const fibres = new LineSegments(fibreGeometry, new LineBasicMaterial({ vertexColors: true, transparent: true, opacity: 0.16, blending: AdditiveBlending, depthWrite: false }));
  neurons.frustumCulled = false;
  fibres.frustumCulled = false;
  return { neurons, fibres };
}

function spriteTexture(paint) {
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 128;
  paint(canvas.getContext("2d"));
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  return texture;
}

const spriteMaterial = (map, opacity) => new SpriteMaterial({ map, transparent: true, blending: AdditiveBlending, depthWrite: false, opacity });

const core = new Sprite(
  spriteMaterial(
    spriteTexture((g) => {
      const gradient = g.createRadialGradient(64, 64, 0, 64, 64, 64);
      gradient.addColorStop(0, "rgba(255,255,255,0.75)");
      gradient.addColorStop(1, "rgba(120,160,255,0)");
      g.fillStyle = gradient;
      g.fillRect(0, 0, 128, 128);
    }),
    1,
  ),
);
core.position.set(0, 7, 0);
core.scale.setScalar(14);

const ringTexture = spriteTexture((g) => {
  g.beginPath();
  g.arc(64, 64, 56, 0, 2 * Math.PI);
  g.strokeStyle = "rgba(255,255,255,0.95)";
  g.lineWidth = 5;
  g.stroke();
});
const ripples = [];
const rippleGroup = new Group();
for (let i = 0; i < RIPPLES; i++) {
  const sprite = new Sprite(spriteMaterial(ringTexture, 0));
  sprite.visible = false;
  rippleGroup.add(sprite);
  ripples.push({ sprite, start: 0 });
}

// nodes: position, colour and size written once; glow and selection per slot
const nodePositions = new Float32Array(NODES * 3);
const nodeColours = new Float32Array(NODES * 3);
const nodeSizes = new Float32Array(NODES).fill(3.5);
const glow = dynamic(NODES, 1);
const colour = new Color();
for (let i = 0; i < NODES; i++) {
  inShell(i % 2 ? 1 : -1, 0.3 + 0.68 * random()).forEach((v, k) => (nodePositions[3 * i + k] = v));
  colour.setHSL((i % 9) / 9, 0.72, 0.62).toArray(nodeColours, 3 * i);
}
const nodeGeometry = new BufferGeometry();
nodeGeometry.setAttribute("position", new BufferAttribute(nodePositions, 3));
nodeGeometry.setAttribute("aColor", new BufferAttribute(nodeColours, 3));
nodeGeometry.setAttribute("aSize", new BufferAttribute(nodeSizes, 1));
nodeGeometry.setAttribute("aGlow", glow.attribute);
nodeGeometry.setAttribute("aSelect", new BufferAttribute(new Float32Array(NODES), 1));
const nodes = new Points(
  nodeGeometry,
  glowing(NODE_VERTEX, NODE_FRAGMENT, { uDpr: { value: ratio }, uDim: { value: 1 } }),
);
nodes.frustumCulled = false;

// edges: a quadratic arc of six segments between two nodes, bowed towards the centre
const arcs = new Float32Array(EDGES * (SEGMENTS + 1) * 3);
const ends = new Int32Array(EDGES * 2);
const edgePositions = new Float32Array(EDGES * EDGE_VERTICES * 3);
const edgeColours = dynamic(EDGES * EDGE_VERTICES, 3, 16 * EDGE_VERTICES);
const arcLengths = new Float32Array(EDGES);
for (let e = 0; e < EDGES; e++) {
  const from = Math.floor(random() * NODES);
  const to = (from + 1 + Math.floor(random() * (NODES - 1))) % NODES;
  ends[2 * e] = from;
  ends[2 * e + 1] = to;
  const a = nodePositions.subarray(3 * from, 3 * from + 3);
  const b = nodePositions.subarray(3 * to, 3 * to + 3);
  const at = 3 * (SEGMENTS + 1) * e;
  for (let i = 0; i <= SEGMENTS; i++) {
    const t = i / SEGMENTS;
    for (let k = 0; k < 3; k++) arcs[at + 3 * i + k] = (1 - t) * (1 - t) * a[k] + 2 * (1 - t) * t * 0.21 * (a[k] + b[k]) + t * t * b[k];
    if (i > 0) arcLengths[e] += Math.hypot(arcs[at + 3 * i] - arcs[at + 3 * i - 3], arcs[at + 3 * i + 1] - arcs[at + 3 * i - 2], arcs[at + 3 * i + 2] - arcs[at + 3 * i - 1]);
  }
  for (let s = 0; s < SEGMENTS; s++) edgePositions.set(arcs.subarray(at + 3 * s, at + 3 * s + 6), 3 * (EDGE_VERTICES * e + 2 * s));
}
const REST = [0.16, 0.2, 0.31];
const LIT = [0.72, 0.86, 1.0];
const activity = new Float32Array(EDGES);
const active = new Set();
function paintEdge(e) {
  const first = EDGE_VERTICES * e;
  for (let c = 0; c < 3; c++) {
    const value = REST[c] + (LIT[c] - REST[c]) * activity[e];
    for (let v = 0; v < EDGE_VERTICES; v++) edgeColours.array[3 * (first + v) + c] = value;
  }
  edgeColours.mark(first, EDGE_VERTICES);
}
for (let e = 0; e < EDGES; e++) paintEdge(e);
const edgeGeometry = new BufferGeometry();
edgeGeometry.setAttribute("position", new BufferAttribute(edgePositions, 3));
edgeGeometry.setAttribute("color", edgeColours.attribute);
const edges = new LineSegments(edgeGeometry, new LineBasicMaterial({ vertexColors: true, transparent: true, opacity: 0.4 }));
edges.frustumCulled = false;

// pulses: a head and its trail per live pulse, every point written each frame
const POINTS = PULSES * (1 + TRAIL);
const pulsePositions = dynamic(POINTS, 3);
const pulseColours = dynamic(POINTS, 3);
const pulseSizes = dynamic(POINTS, 1);
const pulseGeometry = new BufferGeometry();
pulseGeometry.setAttribute("position", pulsePositions.attribute);
pulseGeometry.setAttribute("aColor", pulseColours.attribute);
pulseGeometry.setAttribute("aSize", pulseSizes.attribute);
pulseGeometry.setDrawRange(0, 0);
const pulsePoints = new Points(
  pulseGeometry,
  glowing(PULSE_VERTEX, PULSE_FRAGMENT, { uDpr: { value: ratio } }),
);
pulsePoints.frustumCulled = false;

const scene = new Scene();
const field = SOFTWARE ? undefined : decor();
scene.add(shells(), ...(field ? [field.neurons, field.fibres] : []), core, rippleGroup, nodes, edges, pulsePoints);

const renderer = new WebGLRenderer({ antialias: !SOFTWARE, alpha: true, powerPreference: "high-performance" });
renderer.setClearColor(0x04060e, 1);
renderer.setPixelRatio(ratio);
renderer.setSize(width, height, query.has("w"));
putUp(renderer.domElement);
const camera = new PerspectiveCamera(46, width / height, 1, 2400);
camera.position.set(150, 74, 178);
camera.lookAt(0, 6, 0);

const HUES = [200, 140, 30, 280, 50, 0];
let live = [];
let owed = 0;
let sent = 0;
let anyGlow = false;
let dim = 1;

function addGlow(node, amount, cap) {
  glow.array[node] = Math.min(cap, glow.array[node] + amount);
  glow.mark(node);
  anyGlow = true;
}

function spawn(now) {
  const e = (sent * 7919) % EDGES;
  activity[e] = 1;
  active.add(e);
  paintEdge(e);
  if (live.length >= PULSES) live.shift();
  // 5 ms of travel a unit of arc, 300 to 1,000 ms, as the middle 68 % of a pulse's life
  const kind = sent % HUES.length;
  live.push({ edge: e, hue: HUES[kind], start: now, life: Math.min(1000, Math.max(300, 5 * arcLengths[e])) / 0.68 });
  const origin = ends[2 * e];
  addGlow(origin, 1.25, 1.5);
  let r = ripples.findIndex((x) => !x.sprite.visible);
  if (r < 0) r = 0;
  const ripple = ripples[r];
  ripple.sprite.visible = true;
  ripple.sprite.position.fromArray(nodePositions, 3 * origin);
  ripple.sprite.material.color.setHSL(HUES[kind] / 360, 0.85, 0.7);
  ripple.start = now;
  sent += 1;
}

function pointOnArc(e, along, out, at) {
  const scaled = Math.min(1, Math.max(0, along)) * SEGMENTS;
  const s = Math.min(SEGMENTS - 1, Math.floor(scaled));
  const f = scaled - s;
  const base = 3 * ((SEGMENTS + 1) * e + s);
  for (let k = 0; k < 3; k++) out[at + k] = arcs[base + k] + (arcs[base + 3 + k] - arcs[base + k]) * f;
}

function movePulses(now) {
  live = live.filter((p) => now - p.start < p.life + 80);
  let n = 0;
  for (const p of live) {
    const h = (now - p.start) / p.life;
    if (h < 0 || h > 1.02) continue;
    const travel = h <= 0.14 ? 0 : h >= 0.82 ? 1 : (h - 0.14) / 0.68;
    const fade = h < 0.82 ? 1 : Math.max(0, 1 - (h - 0.82) / 0.18);
    const eased = travel * travel * (3 - 2 * travel);
    colour.setHSL(p.hue / 360, 0.95, 0.74);
    for (let t = 0; t <= TRAIL && n < POINTS; t++, n++) {
      pointOnArc(p.edge, Math.max(0, eased - 0.038 * t), pulsePositions.array, 3 * n);
      const shade = (t === 0 ? 1 : 1 - 0.15 * t) * fade;
      pulseColours.array[3 * n] = colour.r * shade;
      pulseColours.array[3 * n + 1] = colour.g * shade;
      pulseColours.array[3 * n + 2] = colour.b * shade;
      pulseSizes.array[n] = (t === 0 ? 7.1 : Math.max(0.5, 5.2 - 0.72 * t)) * fade;
    }
    if (h >= 0.82) addGlow(ends[2 * p.edge + 1], 0.62 * fade, 1.6);
  }
  pulseGeometry.setDrawRange(0, n);
  for (const attribute of [pulsePositions, pulseColours, pulseSizes]) {
    attribute.mark(0, n);
    attribute.upload();
  }
}

const floor = { frames: 0, pulses: 0 };
window.__floor = floor;
let last;
const start = performance.now();
function frame(now) {
  if (last !== undefined) {
    owed += Math.min(0.25, (now - last) / 1000) * RATE;
    const n = Math.min(MOST_A_FRAME, Math.floor(owed));
    owed -= n;
    for (let i = 0; i < n; i++) spawn(now);
  }
  last = now;
  const t = (now - start) / 1000;
  if (!STILL) core.scale.setScalar(14 * (1 + 0.06 * Math.sin(1.1 * t)));
  dim += ((live.length > 0 ? 0.45 : 1) - dim) * 0.06;
  if (field) {
    field.neurons.material.uniforms.uTime.value = STILL ? 0 : t;
    field.neurons.material.uniforms.uDecorDim.value = dim;
    field.fibres.material.opacity = 0.16 * dim;
  }
  if (anyGlow) {
    anyGlow = false;
    for (let i = 0; i < NODES; i++) {
      if (glow.array[i] === 0) continue;
      glow.array[i] = glow.array[i] > 0.003 ? glow.array[i] * 0.94 : 0;
      anyGlow ||= glow.array[i] > 0;
    }
    glow.mark(0, NODES);
  }
  movePulses(now);
  for (const ripple of ripples) {
    if (!ripple.sprite.visible) continue;
    const r = (now - ripple.start) / 480;
    ripple.sprite.visible = r < 1;
    ripple.sprite.scale.setScalar(4 + 26 * Math.max(0, r));
    ripple.sprite.material.opacity = r < 1 ? 0.85 * (1 - r) ** 2 : 0;
  }
  // a frame with nothing moving is one a new snapshot of the data asked for: it writes the nodes and edges again
  if (STILL) for (const attribute of [...Object.values(nodeGeometry.attributes), ...Object.values(edgeGeometry.attributes)]) attribute.needsUpdate = true;
  for (const e of active) {
    activity[e] *= 0.955;
    if (activity[e] < 0.02) {
      activity[e] = 0;
      active.delete(e);
    }
    paintEdge(e);
  }
  glow.upload();
  edgeColours.upload();
  renderer.render(scene, camera);
  floor.frames += 1;
  floor.pulses = sent;
}
// ?after=MS: nothing drawn until MS after the page's load (as a stage under the start-up splash)
const after = count("after", 0);
const loaded = () => performance.getEntriesByType("navigation")[0]?.loadEventEnd || 0;
const begin = () => (after > 0 && (!loaded() || performance.now() < loaded() + after) ? setTimeout(begin, 20) : drawAt(capOf(query), frame));
begin();
