// The war room's floor: the objects of its neural mode, written plainly in
// three.js with nothing of the page's code, in the room of
// bench/floors/warroom-room.js: a core sphere with two glow sprites, five
// clusters (a cloud of 360 particles, a glow sprite, a sphere and seven
// translucent neurons each, a line to the core), 70 fibres rewritten every
// frame and a pool of 110 glowing signals.
import { BufferAttribute, BufferGeometry, Color, Group, Line, LineBasicMaterial, LineSegments, Mesh, MeshBasicMaterial, PointLight, SphereGeometry, Vector3 } from "three";
import { ADD, cloud, direction, exposeFrames, glowSprite, room, sparkPool } from "./warroom-room.js";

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

const signals = sparkPool(root, SIGNALS, 0.6);
const centre = new Vector3();
function send(outward) {
  const neuron = neurons[Math.floor(Math.random() * neurons.length)];
  neuron.mesh.getWorldPosition(a);
  root.worldToLocal(a);
  const signal = signals.send(outward ? centre : a, outward ? a : centre, outward ? "#dfe9ff" : neuron.base, 0.8 + 0.1 * centre.distanceTo(a));
  if (!signal) return;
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
  signals.step(dt, (signal) => {
    if (signal.outward) signal.neuron.flash = Math.max(signal.neuron.flash, 0.35);
    else glow.material.opacity = Math.max(glow.material.opacity, 0.82);
  });
  for (const neuron of neurons) {
    if (neuron.flash > 0) neuron.flash = Math.max(0, neuron.flash - 1.1 * dt);
    neuron.mesh.material.color.copy(neuron.base).lerp(white, neuron.flash * 0.35);
    neuron.mesh.scale.setScalar(1 + 0.35 * neuron.flash);
  }
  rewriteFibres();
}

exposeFrames(room({ objects: [root], eye: [0, 5.4, 13.5], animate }));
