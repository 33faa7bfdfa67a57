// Loads the built-in persona models with three-vrm and renders them the way
// the interview's avatar stage shows them (toon materials turned physically
// based, its camera, lights and room environment, arms lowered), so browser
// checks can read what three-vrm recognised, set expressions, compare pixels
// and keep pictures.
import { MToonMaterial, VRMHumanBoneList, VRMLoaderPlugin, VRMLookAtBoneApplier, type VRM } from "@pixiv/three-vrm";
import * as THREE from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import { toPbr } from "../../interview/avatar/materials";
import { lowerArms } from "../../interview/avatar/pose";

type View = "stage" | "portrait" | "full";
type Look = "stage" | "toon";

interface RenderOptions {
  expressions?: Record<string, number>;
  view?: View;
  look?: Look;
  width?: number;
  height?: number;
  /** the model turned about its vertical axis, radians */
  turn?: number;
  /** where the eyes look (the stage's resting gaze point when not given) */
  gaze?: [number, number, number];
  /** a camera of one's own instead of the view's, for a closer look */
  camera?: { at: [number, number, number]; look: [number, number, number]; fov: number };
}

export interface AvatarReport {
  humanBones: string[];
  expressions: string[];
  morphTargets: string[];
  mtoonMaterials: string[];
  materials: string[];
  lookAtByBones: boolean;
  meta: { metaVersion: string; name: string; authors: string[]; licenseUrl: string };
}

const canvas = document.getElementById("stage") as HTMLCanvasElement;
const renderer = new THREE.WebGLRenderer({ canvas, alpha: true, antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(1);
renderer.setClearColor(0x000000, 0);
renderer.toneMapping = THREE.ACESFilmicToneMapping;
renderer.toneMappingExposure = 1;
renderer.outputColorSpace = THREE.SRGBColorSpace;

const scene = new THREE.Scene();
const environment = new THREE.PMREMGenerator(renderer);
scene.environment = environment.fromScene(new RoomEnvironment(), 0.04).texture;
scene.environmentIntensity = 0.55;
const light = (colour: number, intensity: number, at: [number, number, number]) => {
  const l = new THREE.DirectionalLight(colour, intensity);
  l.position.set(...at);
  scene.add(l);
};
light(0xf2b263, 1.15, [0.9, 1.9, 1.3]);
light(0x7f9bff, 0.35, [-1.5, 1.1, 0.9]);
light(0xbfd8ff, 0.9, [-0.2, 2.1, -1.4]);
scene.add(new THREE.AmbientLight(0x4a4036, 0.35));
const RESTING_GAZE: [number, number, number] = [0, 1.35, 1.6];
const gaze = new THREE.Object3D();
scene.add(gaze);
const camera = new THREE.PerspectiveCamera(30, 1, 0.05, 20);

interface Loaded {
  vrm: VRM;
  toon: Map<THREE.Mesh, THREE.Material | THREE.Material[]>;
  pbr: Map<THREE.Mesh, THREE.Material | THREE.Material[]>;
}
let current: Loaded | null = null;
const captures = new Map<string, ImageData>();

async function load(id: string): Promise<AvatarReport> {
  if (current) {
    scene.remove(current.vrm.scene);
    current = null;
  }
  const loader = new GLTFLoader();
  loader.register((parser) => new VRMLoaderPlugin(parser));
  const gltf = await loader.loadAsync(`/avatars/${id}.vrm`);
  const vrm = gltf.userData.vrm as VRM | undefined;
  if (!vrm) throw new Error(`${id}: not a VRM`);
  const toon = new Map<THREE.Mesh, THREE.Material | THREE.Material[]>();
  const pbr = new Map<THREE.Mesh, THREE.Material | THREE.Material[]>();
  const mtoon = new Set<string>();
  const materials = new Set<string>();
  const morphTargets = new Set<string>();
  vrm.scene.traverse((object) => {
    const mesh = object as THREE.Mesh;
    if (!mesh.isMesh) return;
    toon.set(mesh, mesh.material);
    const convert = (m: THREE.Material) => (m instanceof MToonMaterial ? toPbr(m) : m);
    pbr.set(mesh, Array.isArray(mesh.material) ? mesh.material.map(convert) : convert(mesh.material));
    for (const m of Array.isArray(mesh.material) ? mesh.material : [mesh.material]) {
      materials.add(m.name);
      if (m instanceof MToonMaterial) mtoon.add(m.name);
    }
    for (const name of Object.keys(mesh.morphTargetDictionary ?? {})) morphTargets.add(name);
  });
  scene.add(vrm.scene);
  vrm.lookAt!.target = gaze;
  lowerArms(vrm);
  current = { vrm, toon, pbr };
  const meta = vrm.meta as AvatarReport["meta"];
  return {
    humanBones: VRMHumanBoneList.filter((bone) => vrm.humanoid.getRawBoneNode(bone) !== null),
    expressions: vrm.expressionManager!.expressions.map((e) => e.expressionName),
    morphTargets: [...morphTargets],
    mtoonMaterials: [...mtoon].sort(),
    materials: [...materials].sort(),
    lookAtByBones: vrm.lookAt?.applier instanceof VRMLookAtBoneApplier,
    meta: { metaVersion: meta.metaVersion, name: meta.name, authors: meta.authors, licenseUrl: meta.licenseUrl },
  };
}

function frame(view: View, vrm: VRM, width: number, height: number, own?: RenderOptions["camera"]): void {
  const head = vrm.humanoid.getRawBoneNode("head")!.getWorldPosition(new THREE.Vector3());
  camera.aspect = width / height;
  if (own) {
    camera.fov = own.fov;
    camera.position.set(...own.at);
    camera.lookAt(...own.look);
  } else if (view === "stage") {
    camera.fov = 30;
    camera.position.set(0, head.y + 0.04, 1.12);
    camera.lookAt(0, head.y - 0.14, 0);
  } else if (view === "portrait") {
    camera.fov = 24;
    camera.position.set(0, head.y + 0.04, 0.95);
    camera.lookAt(0, head.y - 0.02, 0);
  } else {
    camera.fov = 32;
    camera.position.set(0, 0.95, 3.6);
    camera.lookAt(0, 0.88, 0);
  }
  camera.updateProjectionMatrix();
}

function render({ expressions = {}, view = "stage", look = "stage", width = 480, height = 640, turn = 0, gaze: at = RESTING_GAZE, camera: own }: RenderOptions = {}): void {
  if (!current) throw new Error("no model loaded");
  const { vrm } = current;
  vrm.scene.rotation.y = turn;
  gaze.position.set(...at);
  gaze.updateMatrixWorld();
  for (const [mesh, material] of look === "stage" ? current.pbr : current.toon) mesh.material = material;
  for (const e of vrm.expressionManager!.expressions) vrm.expressionManager!.setValue(e.expressionName, expressions[e.expressionName] ?? 0);
  vrm.update(0);
  renderer.setSize(width, height, false);
  frame(view, vrm, width, height, own);
  renderer.render(scene, camera);
}

function pixels(): ImageData {
  const copy = document.createElement("canvas");
  copy.width = canvas.width;
  copy.height = canvas.height;
  const g = copy.getContext("2d")!;
  g.drawImage(canvas, 0, 0);
  return g.getImageData(0, 0, copy.width, copy.height);
}

/** Pixels whose colour or coverage differs by more than a little between two captures. */
function changed(a: string, b: string): number {
  const x = captures.get(a)!.data;
  const y = captures.get(b)!.data;
  let count = 0;
  for (let i = 0; i < x.length; i += 4) {
    if (Math.max(Math.abs(x[i] - y[i]), Math.abs(x[i + 1] - y[i + 1]), Math.abs(x[i + 2] - y[i + 2]), Math.abs(x[i + 3] - y[i + 3])) > 12) count++;
  }
  return count;
}

/** Mean difference (0..255 per channel) between the canvas and a picture of the same size. */
async function differenceFrom(url: string): Promise<number> {
  const image = new Image();
  image.src = url;
  await image.decode();
  const copy = document.createElement("canvas");
  copy.width = canvas.width;
  copy.height = canvas.height;
  const g = copy.getContext("2d")!;
  g.drawImage(image, 0, 0, copy.width, copy.height);
  const theirs = g.getImageData(0, 0, copy.width, copy.height).data;
  const ours = pixels().data;
  let sum = 0;
  for (let i = 0; i < ours.length; i++) sum += Math.abs(ours[i] - theirs[i]);
  return sum / ours.length;
}

const api = {
  load,
  render,
  capture: (key: string) => void captures.set(key, pixels()),
  changed,
  differenceFrom,
  picture: () => canvas.toDataURL("image/png"),
};

(window as unknown as { __avatars: typeof api }).__avatars = api;
