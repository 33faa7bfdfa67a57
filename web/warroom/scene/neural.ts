// "neural": a fixed galaxy of five coloured clusters around a bright core;
// signals run out to the clusters' neurons and back. The data is not used.
import { BufferAttribute, BufferGeometry, Color, Group, LineBasicMaterial, LineSegments, Mesh, MeshBasicMaterial, PointLight, SphereGeometry, Vector3, type Sprite } from "three";
import { GLOW, SparkPool, glowLine, pointCloud, randomDirection, solidSphere, towardWhite, type SceneKit } from "./kit";
import type { ModeBuilder } from "./mode";

const CLUSTERS = [
  { direction: [1, 0.15, 0.1], distance: 7, spread: 2.3, colour: "#4dd2ff" },
  { direction: [-0.6, 0.35, 0.75], distance: 7.6, spread: 2.5, colour: "#c9a7ff" },
  { direction: [0.25, -0.5, -0.85], distance: 7.2, spread: 2.2, colour: "#ff9dd2" },
  { direction: [-0.85, 0.5, -0.35], distance: 6.8, spread: 2.1, colour: "#7dffc4" },
  { direction: [0.65, 0.65, 0.45], distance: 8, spread: 2.6, colour: "#ffd76e" },
] as const;
const PARTICLES = 360;
const NEURONS = 7;
const SIGNALS = 110;
const WHITE = new Color("#ffffff");

interface Neuron {
  cluster: Group;
  mesh: Mesh<SphereGeometry, MeshBasicMaterial>;
  base: Color;
  flash: number;
}

interface Cluster {
  group: Group;
  spin: number;
  neurons: Neuron[];
}

/** One coloured cloud of particles, whiter toward its centre, with its glowing heart and neurons round it. */
function buildCluster(kit: SceneKit, cloud: (typeof CLUSTERS)[number], p: number, neuronGeometry: SphereGeometry, random: () => number): Cluster {
  const cluster = new Group();
  const [dx, dy, dz] = cloud.direction;
  cluster.position.set(dx, dy, dz).normalize().multiplyScalar(cloud.distance);
  const base = new Color(cloud.colour);
  const positions = new Float32Array(PARTICLES * 3);
  const colours = new Float32Array(PARTICLES * 3);
  const mixed = new Color();
  for (let j = 0; j < PARTICLES; j++) {
    const r = random() ** 1.8 * cloud.spread;
    const at = randomDirection(r, random);
    at.y *= 0.62;
    at.toArray(positions, j * 3);
    mixed
      .copy(base)
      .lerp(WHITE, Math.max(0, 1 - r / cloud.spread) * 0.55)
      .toArray(colours, j * 3);
  }
  cluster.add(pointCloud(positions, { size: 0.11, opacity: 0.9, vertexColors: true }, colours));
  cluster.add(kit.glowSprite(cloud.colour, 2.6, 0.4), solidSphere(0.24, 16, 12, cloud.colour));
  const neurons: Neuron[] = [];
  for (let k = 0; k < NEURONS; k++) {
    const a = (2 * Math.PI * k) / NEURONS + p;
    const d = cloud.spread * (0.45 + 0.22 * (k % 3));
    const mesh = new Mesh(neuronGeometry, new MeshBasicMaterial({ color: cloud.colour, transparent: true, opacity: 0.95 }));
    mesh.position.set(Math.cos(a) * d, (random() - 0.5) * 0.8, Math.sin(a) * d);
    cluster.add(mesh);
    neurons.push({ cluster, mesh, base, flash: 0 });
  }
  return { group: cluster, spin: 0.04 + 0.015 * p, neurons };
}

const inBody = (neuron: Neuron, into: Vector3) => into.copy(neuron.mesh.position).applyMatrix4(neuron.cluster.matrix);

/** The fibres: centre → neuron for every neuron, and neuron → next neuron round each cluster; `update` follows them as they turn. */
function buildFibres(clusters: readonly Cluster[]) {
  const fibreCount = CLUSTERS.length * NEURONS * 2;
  const fibrePositions = new BufferAttribute(new Float32Array(fibreCount * 2 * 3), 3);
  const fibreGeometry = new BufferGeometry();
  fibreGeometry.setAttribute("position", fibrePositions);
  const lines = new LineSegments(fibreGeometry, new LineBasicMaterial({ color: "#6fa8ff", opacity: 0.16, ...GLOW }));
  const update = () => {
    let v = 0;
    const a = new Vector3();
    const b = new Vector3();
    for (const { group, neurons } of clusters) {
      const centre = group.position;
      for (let k = 0; k < NEURONS; k++) {
        inBody(neurons[k], a);
        inBody(neurons[(k + 1) % NEURONS], b);
        fibrePositions.setXYZ(v++, centre.x, centre.y, centre.z);
        fibrePositions.setXYZ(v++, a.x, a.y, a.z);
        fibrePositions.setXYZ(v++, a.x, a.y, a.z);
        fibrePositions.setXYZ(v++, b.x, b.y, b.z);
      }
    }
    fibrePositions.needsUpdate = true;
  };
  return { lines, update };
}

/**
 * Signals between the core and a random neuron: one sent out makes its
 * neuron flash on arrival, one sent home brightens the core's glow.
 */
function buildSignals(group: Group, neurons: readonly Neuron[], glow: Sprite, random: () => number) {
  const signals = new SparkPool(group, SIGNALS, 0.075, "#59e8ff");
  const carrying = new Map<number, { neuron: Neuron; outward: boolean }>();
  const origin = new Vector3();
  const at = new Vector3();
  const send = (outward: boolean) => {
    const neuron = neurons[Math.floor(random() * neurons.length)];
    neuron.mesh.getWorldPosition(at);
    group.worldToLocal(at);
    const from = outward ? origin : at;
    const to = outward ? at : origin;
    const index = signals.spawn(from, to, outward ? "#dfe9ff" : neuron.base.getStyle(), 0.8 + 0.1 * from.distanceTo(to));
    if (index >= 0) carrying.set(index, { neuron, outward });
  };
  const tick = (dt: number) =>
    signals.tick(
      dt,
      (s) => 0.6 + 0.9 * Math.sin(Math.PI * s),
      (index) => {
        const signal = carrying.get(index);
        carrying.delete(index);
        if (!signal) return;
        if (signal.outward) signal.neuron.flash = Math.max(signal.neuron.flash, 0.35);
        else glow.material.opacity = Math.max(glow.material.opacity, 0.82);
      },
    );
  return { send, tick };
}

export const buildNeural: ModeBuilder = (kit, random = Math.random) => {
  const group = new Group();
  const body = new Group();
  const core = solidSphere(0.85, 32, 24, "#eaf3ff");
  const glow = kit.glowSprite("#8fc0ff", 5.4, 0.75);
  const halo = kit.glowSprite("#c9a7ff", 8.5, 0.4);
  const light = new PointLight("#bfd9ff", 1.3, 50);
  body.add(core, glow, halo, light);

  const neuronGeometry = new SphereGeometry(0.13, 14, 10);
  const clusters = CLUSTERS.map((cloud, p) => {
    const cluster = buildCluster(kit, cloud, p, neuronGeometry, random);
    body.add(cluster.group, glowLine([new Vector3(), cluster.group.position], cloud.colour, 0.3));
    return cluster;
  });
  const neurons = clusters.flatMap((c) => c.neurons);
  const fibres = buildFibres(clusters);
  body.add(fibres.lines);
  group.add(body);
  const signals = buildSignals(group, neurons, glow, random);

  for (const cluster of clusters) cluster.group.updateMatrix();
  fibres.update();

  return {
    group,
    cameraPos: [0, 5.4, 13.5],
    sync() {},
    tick(t, dt) {
      core.scale.setScalar(1 + 0.08 * Math.sin(1.6 * t));
      glow.material.opacity = 0.6 + 0.12 * Math.sin(1.6 * t);
      halo.material.rotation = 0.1 * t;
      body.rotation.y += 0.045 * dt;
      for (const cluster of clusters) {
        cluster.group.rotation.y += cluster.spin * dt;
        cluster.group.updateMatrix();
      }
      group.updateMatrixWorld(true);
      if (random() < 0.55) signals.send(true);
      if (random() < 0.4) signals.send(false);
      signals.tick(dt);
      for (const neuron of neurons) {
        if (neuron.flash > 0) neuron.flash = Math.max(0, neuron.flash - 1.1 * dt);
        towardWhite(neuron.base, neuron.flash * 0.35, neuron.mesh.material.color);
        neuron.mesh.scale.setScalar(1 + 0.35 * neuron.flash);
      }
      fibres.update();
    },
    dispose() {
      light.dispose();
    },
  };
};
