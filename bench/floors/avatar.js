// The avatar stage's floor at rest: the same model written plainly in three.js
// and @pixiv/three-vrm with nothing of the page's code. The VRM loaded, its
// toon materials made standard ones (same colour and pictures), tone-mapped
// and lit by a room environment, three directional lights and an ambient
// one, the arms lowered from the T-pose, the camera at the head; each frame
// the spine breathes, the head sways, the eyes follow a drifting point, a
// blink comes every few seconds, and the model updates (look-at, springs).
//   ?model= the model's URL (else the first persona's); ?w=&h= the canvas's
//   CSS size; ?dpr= its pixel ratio; ?fps= at most that many frames a second
//   ?software the software tier's drawing: no antialiasing, no passes over it
import { MToonMaterial, VRMLoaderPlugin, VRMUtils } from "@pixiv/three-vrm";
import {
  ACESFilmicToneMapping,
  AmbientLight,
  Color,
  DirectionalLight,
  FrontSide,
  MeshStandardMaterial,
  Object3D,
  PerspectiveCamera,
  PMREMGenerator,
  Scene,
  SRGBColorSpace,
  Vector3,
  WebGLRenderer,
} from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import { capOf, drawAt } from "./pace.js";
import { putUp } from "./around.js";

const query = new URLSearchParams(location.search);
const width = Number(query.get("w")) || innerWidth;
const height = Number(query.get("h")) || innerHeight;
const GAZE = new Vector3(0, 1.35, 1.6);

const renderer = new WebGLRenderer({ alpha: true, antialias: !query.has("software") });
renderer.setClearColor(0x000000, 0);
renderer.setPixelRatio(query.has("dpr") ? Number(query.get("dpr")) : Math.min(2, devicePixelRatio || 1));
renderer.toneMapping = ACESFilmicToneMapping;
renderer.outputColorSpace = SRGBColorSpace;
renderer.setSize(width, height, query.has("w"));
putUp(renderer.domElement);

const scene = new Scene();
const camera = new PerspectiveCamera(30, width / height, 0.05, 20);
const room = new RoomEnvironment();
scene.environment = new PMREMGenerator(renderer).fromScene(room, 0.04).texture;
scene.environmentIntensity = 0.55;
for (const [colour, intensity, at] of [
  [0xf2b263, 1.15, [0.9, 1.9, 1.3]],
  [0x7f9bff, 0.35, [-1.5, 1.1, 0.9]],
  [0xbfd8ff, 0.9, [-0.2, 2.1, -1.4]],
]) {
  const light = new DirectionalLight(colour, intensity);
  light.position.set(...at);
  scene.add(light);
}
scene.add(new AmbientLight(0x4a4036, 0.35));

const standard = (m) =>
  new MeshStandardMaterial({
    name: m.name,
    map: m.map,
    color: m.color ?? new Color(1, 1, 1),
    normalMap: m.normalMap,
    emissive: m.emissive ?? new Color(0, 0, 0),
    emissiveMap: m.emissiveMap,
    emissiveIntensity: m.emissiveIntensity ?? 1,
    transparent: m.transparent,
    side: m.side ?? FrontSide,
    roughness: 0.72,
    metalness: 0,
  });

const loader = new GLTFLoader();
loader.register((parser) => new VRMLoaderPlugin(parser));
/** The model in, then its frames. */
async function stage() {
  const gltf = await loader.loadAsync(query.get("model") ?? "/avatars/velka.vrm");
  const vrm = gltf.userData.vrm;
  VRMUtils.removeUnnecessaryVertices(gltf.scene);
  VRMUtils.rotateVRM0(vrm);
  gltf.scene.traverse((o) => {
    if (o.isMesh)
      o.material = Array.isArray(o.material)
        ? o.material.map((m) => (m instanceof MToonMaterial ? standard(m) : m))
        : o.material instanceof MToonMaterial
          ? standard(o.material)
          : o.material;
    if (/robo/i.test(o.name)) o.visible = false;
  });
  scene.add(gltf.scene);

  const bone = (name) => vrm.humanoid.getNormalizedBoneNode(name);
  // the T-pose's arms lowered, the other way round where that raised a hand
  for (const turn of [1, -1]) {
    bone("leftUpperArm").rotation.z = 1.25 * turn;
    bone("rightUpperArm").rotation.z = -1.25 * turn;
    vrm.update(0);
    const hand = vrm.humanoid.getRawBoneNode("leftHand").getWorldPosition(new Vector3());
    if (hand.y <= vrm.humanoid.getRawBoneNode("leftUpperArm").getWorldPosition(new Vector3()).y + 0.03) break;
  }
  const gaze = new Object3D();
  gaze.position.copy(GAZE);
  scene.add(gaze);
  if (vrm.lookAt) vrm.lookAt.target = gaze;
  const eyes = vrm.humanoid.getRawBoneNode("head").getWorldPosition(new Vector3()).y;
  camera.position.set(0, eyes + 0.04, 1.12);
  camera.lookAt(0, eyes - 0.14, 0);

  const drawn = { frames: 0 };
  window.__floor = drawn;
  let last;
  drawAt(capOf(query), (now) => {
    const dt = last === undefined ? 0.016 : Math.min(0.2, (now - last) / 1000);
    last = now;
    const t = now / 1000;
    bone("spine").rotation.x = 0.012 * Math.sin(1.6 * t);
    bone("head").rotation.y = 0.05 * Math.sin(0.31 * t);
    bone("head").rotation.x = 0.02 * Math.sin(0.23 * t);
    gaze.position.set(GAZE.x + 0.08 * Math.sin(0.7 * t), GAZE.y + 0.03 * Math.sin(1.1 * t), GAZE.z);
    vrm.expressionManager?.setValue("blink", t % 4 < 0.15 ? 1 : 0);
    vrm.update(dt);
    renderer.render(scene, camera);
    drawn.frames++;
  });
}

stage();
