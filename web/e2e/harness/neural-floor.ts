// The benchmark's floor: a bare three.js scene with the same points and arcs
// as the stage's stress graph (4,096 nodes, 8,192 edges), drawn every frame
// with stock materials and nothing else.

import { BufferAttribute, BufferGeometry, LineBasicMaterial, LineSegments, PerspectiveCamera, Points, PointsMaterial, Scene, WebGLRenderer } from "three";
import { edgeCurve, hashId, nodeColor } from "../../lib/neural/layout";
import { syntheticGraph } from "../../neural/scene/stress";

const graph = syntheticGraph(4096, 8192);
const placeOf = new Map(graph.nodes.map((n) => [n.id, [n.pos.x, n.pos.y, n.pos.z] as const]));

const points = new Float32Array(graph.nodes.length * 3);
const colours = new Float32Array(graph.nodes.length * 3);
graph.nodes.forEach((n, i) => {
  points.set([n.pos.x, n.pos.y, n.pos.z], 3 * i);
  colours.set(nodeColor(n.kind, n.id), 3 * i);
});
const lines = new Float32Array(graph.edges.length * 12 * 3);
graph.edges.forEach((e, i) => {
  const arc = edgeCurve(placeOf.get(e.source)!, placeOf.get(e.target)!, 6, hashId(e.id));
  for (let k = 0; k < 6; k++) lines.set(arc.subarray(3 * k, 3 * k + 6), 3 * (12 * i + 2 * k));
});

const renderer = new WebGLRenderer({ antialias: true, alpha: true, powerPreference: "high-performance" });
renderer.setClearColor(0x04060e, 1);
renderer.setPixelRatio(Math.min(2, devicePixelRatio || 1));
renderer.setSize(innerWidth, innerHeight, false);
document.body.appendChild(renderer.domElement);

const scene = new Scene();
const nodeGeometry = new BufferGeometry();
nodeGeometry.setAttribute("position", new BufferAttribute(points, 3));
nodeGeometry.setAttribute("color", new BufferAttribute(colours, 3));
scene.add(new Points(nodeGeometry, new PointsMaterial({ size: 4, vertexColors: true })));
const edgeGeometry = new BufferGeometry();
edgeGeometry.setAttribute("position", new BufferAttribute(lines, 3));
scene.add(new LineSegments(edgeGeometry, new LineBasicMaterial({ color: 0x29334f, transparent: true, opacity: 0.4 })));

const camera = new PerspectiveCamera(46, innerWidth / innerHeight, 1, 2400);
camera.position.set(150, 74, 178);
camera.lookAt(0, 6, 0);

const floor = { frames: 0 };
(window as unknown as { __floor: typeof floor }).__floor = floor;
const frame = () => {
  requestAnimationFrame(frame);
  renderer.render(scene, camera);
  floor.frames += 1;
};
requestAnimationFrame(frame);
