// The war room's floor for its first mode, "flat", written plainly in
// three.js with nothing of the page's code, in the room of
// bench/floors/warroom-room.js: five translucent floors with outlines and
// texts, a sphere for each node on the floor of its kind, a line between
// each two neighbouring floors and a pool of 72 sparks, sent down those lines
// once and between random floors now and then.
//   ?levels= the nodes on each floor, top to bottom; else the demo team's
//   (its human, its commander, the other eighteen at the bottom)
import {
  BufferGeometry,
  CanvasTexture,
  DoubleSide,
  EdgesGeometry,
  Group,
  Line,
  LineBasicMaterial,
  LineSegments,
  Mesh,
  MeshBasicMaterial,
  PlaneGeometry,
  SphereGeometry,
  Sprite,
  SpriteMaterial,
  Vector3,
} from "three";
import { ADD, TEXT_LAYER, exposeFrames, room, sparkPool } from "./warroom-room.js";

const FLOORS = ["人类", "Tessarin", "部门", "小组", "bot"];
const query = new URLSearchParams(location.search);
const LEVELS = (query.get("levels") ?? "1,1,0,0,18").split(",").map(Number);
const STATE_COLOURS = ["#58a6ff", "#3a4556", "#3fb950", "#c9a7ff", "#f85149", "#f0883e"];
const SPARKS = 72;
const height = (level) => 3.4 - 1.7 * level;
// eight to a row, rows 0.9 apart
const slot = (level, p) => new Vector3(((p % 8) - 3.5) * 0.9, height(level) + 0.18, (Math.floor(p / 8) - 1) * 0.9);

function text(words, colour) {
  const canvas = document.createElement("canvas");
  canvas.width = 256;
  canvas.height = 64;
  const g = canvas.getContext("2d");
  g.font = '600 34px "Microsoft YaHei",sans-serif';
  g.textAlign = "center";
  g.textBaseline = "middle";
  g.fillStyle = g.shadowColor = colour;
  g.shadowBlur = 12;
  g.fillText(words, 128, 34);
  const sprite = new Sprite(new SpriteMaterial({ map: new CanvasTexture(canvas), transparent: true, depthWrite: false }));
  sprite.scale.set(2.6, 0.65, 1);
  sprite.layers.set(TEXT_LAYER);
  return sprite;
}

const group = new Group();
FLOORS.forEach((name, level) => {
  const top = level <= 1;
  const plane = new PlaneGeometry(7.6, 3.4);
  const floor = new Mesh(plane, new MeshBasicMaterial({ color: top ? "#3a6ea8" : "#2a4a7a", side: DoubleSide, transparent: true, opacity: 0.1, depthWrite: false }));
  floor.rotation.x = -Math.PI / 2;
  floor.position.y = height(level);
  floor.add(new LineSegments(new EdgesGeometry(plane), new LineBasicMaterial({ color: top ? "#6fa8ff" : "#3d6aa8", opacity: 0.6, ...ADD })));
  const label = text(name, top ? "#bfe0ff" : "#8fb3e8");
  label.position.set(4.4, height(level) + 0.12, 0);
  group.add(floor, label);
});
let n = 0;
LEVELS.forEach((count, level) => {
  for (let p = 0; p < count; p++, n++) {
    const sphere = new Mesh(new SphereGeometry(0.19, 18, 14), new MeshBasicMaterial({ color: STATE_COLOURS[n % STATE_COLOURS.length] }));
    sphere.position.copy(slot(level, p));
    group.add(sphere);
  }
});

const sparks = sparkPool(group, SPARKS, 0.7);
const send = (from, to, colour) => sparks.send(from, to, colour, 0.9 + 0.08 * from.distanceTo(to));

// from the first node of a floor to the first of the next, or the floor's centre when it has none
const anchor = (level) => {
  const at = LEVELS[level] > 0 ? slot(level, 0) : new Vector3();
  return new Vector3(at.x, height(level), at.z);
};
for (let level = 0; level < 4; level++) {
  const a = anchor(level);
  const b = anchor(level + 1);
  group.add(new Line(new BufferGeometry().setFromPoints([a, a.clone().lerp(b, 0.5), b]), new LineBasicMaterial({ color: "#4a86d4", opacity: 0.5, ...ADD })));
  send(a, b, "#58a6ff");
}

function animate(t, dt) {
  sparks.step(dt);
  if (Math.random() < 0.03) {
    const level = Math.floor(Math.random() * 4);
    const at = (k) => new Vector3((Math.random() - 0.5) * 4, height(k), (Math.random() - 0.5) * 2);
    send(at(level), at(level + 1), "#59e8ff");
  }
}

exposeFrames(room({ objects: [group], eye: [8.2, 6.2, 9.6], target: [0, 0.6, 0], animate }));
