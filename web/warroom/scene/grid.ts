// "grid": a glowing ground grid with light cars racing along its lanes; each
// node is a pillar of light, taller while it works.
import { BufferAttribute, BufferGeometry, BoxGeometry, CylinderGeometry, Group, LineBasicMaterial, LineSegments, Mesh, MeshBasicMaterial, PlaneGeometry, type Sprite } from "three";
import { isIdle, warStateColor } from "../modes";
import { GLOW } from "./kit";
import { gridPillar } from "./layout";
import type { ModeBuilder } from "./mode";

const LINES = 25;
const CARS = 10;

interface Car {
  mesh: Mesh;
  offset: number;
  lane: number;
  speed: number;
}

export const buildGrid: ModeBuilder = (kit, random = Math.random) => {
  const group = new Group();
  const ends = new Float32Array(LINES * 2 * 2 * 3);
  for (let k = 0; k < LINES; k++) {
    const c = -20 + 1.6 * k;
    ends.set([c, 0, -20, c, 0, 20, -20, 0, c, 20, 0, c], k * 12);
  }
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(ends, 3));
  const ground = new LineSegments(geometry, new LineBasicMaterial({ color: "#1e5ea8", opacity: 0.5, ...GLOW }));
  const horizon = new Mesh(new PlaneGeometry(90, 0.5), new MeshBasicMaterial({ color: "#59e8ff", opacity: 0.35, ...GLOW }));
  horizon.position.set(0, 0.02, -20);
  const carGeometry = new BoxGeometry(0.09, 0.03, 1.9);
  const cars: Car[] = Array.from({ length: CARS }, (_, k) => {
    const mesh = new Mesh(carGeometry, new MeshBasicMaterial({ color: k % 3 === 0 ? "#59e8ff" : "#6fa8ff", opacity: 0.9, ...GLOW }));
    group.add(mesh);
    return { mesh, offset: 40 * random(), lane: Math.floor(24 * random() - 12) * 1.6, speed: 4 + 5 * random() };
  });
  const pillars = new Group();
  group.add(ground, horizon, pillars);

  return {
    group,
    cameraPos: [0, 6.4, 15.2],
    sync(snapshot) {
      kit.clear(pillars);
      snapshot.nodes.forEach((node, i) => {
        const idle = isIdle(node);
        const colour = warStateColor(node.state);
        const height = idle ? 0.5 : 1.5;
        const { x, z } = gridPillar(i);
        const pillar = new Mesh(new CylinderGeometry(0.04, 0.04, height, 8), new MeshBasicMaterial({ color: colour, opacity: idle ? 0.5 : 0.9, ...GLOW }));
        pillar.position.set(x, height / 2, z);
        const cap = kit.glowSprite(colour, idle ? 0.3 : 0.62);
        cap.position.set(x, height + 0.15, z);
        pillars.add(pillar, cap);
      });
    },
    tick(t, dt) {
      ground.material.opacity = 0.4 + 0.18 * Math.sin(1.4 * t);
      for (const car of cars) {
        car.offset = (car.offset + dt * car.speed) % 40;
        car.mesh.position.set(car.lane, 0.05, car.offset - 20);
      }
      pillars.children.forEach((child, index) => {
        if ((child as Sprite).isSprite) (child as Sprite).material.opacity = 0.55 + 0.3 * Math.sin(2 * t + index);
      });
    },
    dispose() {},
  };
};
