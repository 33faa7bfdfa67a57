// Frame rate of one war-room 3D mode on a full-window canvas (`?mode=<key>`,
// the real host with bloom), or of the same mode drawn without
// post-processing (`?mode=<key>&plain`); its floor is bench/floors/warroom.js.
// `window.__warFps.measure(ms)` answers frames per second over `ms`.
import { Color, Fog, PerspectiveCamera, Scene, WebGLRenderer } from "three";
import { mockViewModel } from "../../lib/neural-graph/demoData";
import { ModeDriver } from "../../warroom/scene/driver";
import { createWarRoomScene, drawnObjects } from "../../warroom/scene/host";
import { SceneKit, starField } from "../../warroom/scene/kit";
import { modeBuilder } from "../../warroom/scene/modes3d";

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

/** A renderer, scene and camera as the host sets them up, drawing `scene` every frame without post-processing. */
function plainLoop(scene: Scene, eye: readonly [number, number, number], each: (time: number, dt: number) => void) {
  const renderer = new WebGLRenderer({ canvas, antialias: true, powerPreference: "high-performance" });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  renderer.setSize(innerWidth, innerHeight, false);
  const camera = new PerspectiveCamera(55, innerWidth / innerHeight, 0.1, 220);
  camera.position.set(...eye);
  camera.lookAt(0, 0, 0);
  let last = performance.now();
  const loop = (now: number) => {
    each(now / 1000, Math.min(0.05, (now - last) / 1000));
    last = now;
    renderer.render(scene, camera);
    frames++;
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
}

function startPlainMode(key: string) {
  const scene = new Scene();
  scene.background = new Color("#03050c");
  scene.fog = new Fog("#03050c", 26, 95);
  const mode = modeBuilder(key)(new SceneKit());
  scene.add(starField(), mode.group);
  const driver = new ModeDriver(mode);
  driver.setData(mockViewModel(0));
  plainLoop(scene, mode.cameraPos, (time, dt) => driver.frame(time, dt));
  return { frames: () => frames, objects: () => drawnObjects(scene) };
}

const key = query.get("mode") ?? "neural";
const run = query.has("plain") ? startPlainMode(key) : startMode(key);

async function measure(ms: number): Promise<{ fps: number; objects: number }> {
  const from = run.frames();
  const start = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  return { fps: ((run.frames() - from) * 1000) / (performance.now() - start), objects: run.objects() };
}

Object.assign(window, { __warFps: { measure } });
