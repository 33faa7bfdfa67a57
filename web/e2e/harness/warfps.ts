// Frame rate of one war-room 3D mode on a full-window canvas, or of the floor:
// a bare three.js scene with as many plain meshes as the mode draws objects.
// `?mode=<key>` or `?floor=<count>`; `window.__warFps.measure(ms)` answers
// frames per second over `ms` after the page has run a while.
import { Mesh, MeshBasicMaterial, PerspectiveCamera, Scene, SphereGeometry, WebGLRenderer } from "three";
import { mockViewModel } from "../../lib/neural/demoData";
import { createWarRoomScene, drawnObjects } from "../../warroom/scene/host";

const query = new URLSearchParams(location.search);
const canvas = document.createElement("canvas");
document.body.append(canvas);
let frames = 0;

function startMode(key: string) {
  const host = createWarRoomScene(key, canvas);
  if (!host) throw new Error("no WebGL");
  host.setData(mockViewModel(0));
  return { frames: () => host.inspect().frames, objects: () => host.inspect().drawn };
}

function startFloor(count: number) {
  const renderer = new WebGLRenderer({ canvas, antialias: true, powerPreference: "high-performance" });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  renderer.setSize(innerWidth, innerHeight, false);
  const scene = new Scene();
  const camera = new PerspectiveCamera(55, innerWidth / innerHeight, 0.1, 220);
  camera.position.set(0, 4, 14);
  camera.lookAt(0, 0, 0);
  const geometry = new SphereGeometry(0.1, 12, 8);
  const material = new MeshBasicMaterial({ color: "#58a6ff" });
  for (let i = 0; i < count; i++) {
    const mesh = new Mesh(geometry, material);
    mesh.position.set(((i * 7) % 40) / 2 - 10, ((i * 3) % 12) / 2 - 3, ((i * 11) % 20) / 2 - 5);
    scene.add(mesh);
  }
  const loop = (now: number) => {
    scene.rotation.y = now / 4000;
    renderer.render(scene, camera);
    frames++;
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
  return { frames: () => frames, objects: () => drawnObjects(scene) };
}

const run = query.has("floor") ? startFloor(Number(query.get("floor"))) : startMode(query.get("mode") ?? "neural");

async function measure(ms: number): Promise<{ fps: number; objects: number }> {
  const from = run.frames();
  const start = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  return { fps: ((run.frames() - from) * 1000) / (performance.now() - start), objects: run.objects() };
}

Object.assign(window, { __warFps: { measure } });
