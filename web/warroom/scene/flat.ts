// "flat": five organisation floors; a node sits on the floor of its kind and
// sparks run down the organisation tree.
import { DoubleSide, EdgesGeometry, Group, LineBasicMaterial, LineSegments, Mesh, MeshBasicMaterial, PlaneGeometry, Vector3 } from "three";
import { GLOW, SparkPool, glowLine, nodeSphere } from "./kit";
import { FLAT_LEVELS, flatFloorHeight, flatLevels, flatLinks, flatSlot, type Point3 } from "./layout";
import type { ModeBuilder } from "./mode";

const vec = (p: Point3) => new Vector3(p.x, p.y, p.z);

export const buildFlat: ModeBuilder = (kit, random = Math.random) => {
  const group = new Group();
  FLAT_LEVELS.forEach((name, level) => {
    const top = level <= 1;
    const h = flatFloorHeight(level);
    const plane = new PlaneGeometry(7.6, 3.4);
    const floor = new Mesh(plane, new MeshBasicMaterial({ color: top ? "#3a6ea8" : "#2a4a7a", side: DoubleSide, transparent: true, opacity: 0.1, depthWrite: false }));
    floor.rotation.x = -Math.PI / 2;
    floor.position.y = h;
    const outline = new LineSegments(new EdgesGeometry(plane), new LineBasicMaterial({ color: top ? "#6fa8ff" : "#3d6aa8", opacity: 0.6, ...GLOW }));
    floor.add(outline);
    const label = kit.labelSprite(name, top ? "#bfe0ff" : "#8fb3e8");
    label.position.set(4.4, h + 0.12, 0);
    group.add(floor, label);
  });
  const nodes = new Group();
  group.add(nodes);
  const sparks = new SparkPool(group);

  return {
    group,
    cameraPos: [8.2, 6.2, 9.6],
    sync(snapshot) {
      kit.clear(nodes);
      const levels = flatLevels(snapshot.nodes);
      levels.forEach((members, level) =>
        members.forEach((node, p) => {
          const sphere = nodeSphere(node, 0.19);
          sphere.position.copy(vec(flatSlot(level, p)));
          nodes.add(sphere);
        }),
      );
      for (const { from, to } of flatLinks(levels)) {
        const a = vec(from);
        const b = vec(to);
        nodes.add(glowLine([a, a.clone().lerp(b, 0.5), b], "#4a86d4", 0.5));
        sparks.spawn(a, b, "#58a6ff");
      }
    },
    tick(_t, dt) {
      sparks.tick(dt);
      if (random() < 0.03) {
        const level = Math.floor(random() * 4);
        const at = (k: number) => new Vector3((random() - 0.5) * 4, flatFloorHeight(k), (random() - 0.5) * 2);
        sparks.spawn(at(level), at(level + 1), "#59e8ff");
      }
    },
    dispose() {},
  };
};
