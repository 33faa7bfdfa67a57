// "ring": a core with the nodes on a turning ring, spokes to the centre and a
// tilted particle belt; running and waiting nodes send sparks to the core.
import { Group, Vector3 } from "three";
import { WAR_STATE_COLORS, isIdle } from "../modes";
import { SparkPool, glowLine, nodeSphere, pointCloud, ringLine, solidSphere, type NodeSphere } from "./kit";
import { RING_RADIUS, evenAngle } from "./layout";
import type { ModeBuilder } from "./mode";

const SENDING = new Set([WAR_STATE_COLORS.running, WAR_STATE_COLORS.waiting]);

export const buildRing: ModeBuilder = (kit, random = Math.random) => {
  const group = new Group();
  const core = solidSphere(1.05, 32, 24, "#8fc0ff");
  const glow = kit.glowSprite("#58a6ff", 5.2, 0.7);
  const nodeRing = new Group();
  const belt = new Group();
  const tilt = new Group();
  tilt.rotation.set(0.42, 0, 0.15);
  tilt.add(belt);
  const positions = new Float32Array(700 * 3);
  for (let j = 0; j < 700; j++) {
    const r = 5.2 + 0.7 * random();
    const a = random() * Math.PI * 2;
    positions.set([Math.cos(a) * r, (random() - 0.5) * 0.22, Math.sin(a) * r], j * 3);
  }
  belt.add(pointCloud(positions, { color: "#7fb4ff", size: 0.05, opacity: 0.7 }), ringLine(5.5, "#2f5c9e", 0.3));
  group.add(core, glow, nodeRing, tilt);
  const sparks = new SparkPool(group);
  let spheres: NodeSphere[] = [];
  const origin = new Vector3();
  const at = new Vector3();

  return {
    group,
    cameraPos: [0, 3.6, 9.4],
    sync(snapshot) {
      kit.clear(nodeRing);
      const n = snapshot.nodes.length;
      spheres = snapshot.nodes.map((node, i) => {
        const a = evenAngle(i, n);
        const sphere = nodeSphere(node, 0.22);
        sphere.position.set(Math.cos(a) * RING_RADIUS, (random() - 0.5) * 0.3, Math.sin(a) * RING_RADIUS);
        nodeRing.add(sphere, glowLine([origin, sphere.position], sphere.userData.colour, isIdle(node) ? 0.1 : 0.34));
        return sphere;
      });
    },
    tick(t, dt) {
      core.scale.setScalar(1 + 0.06 * Math.sin(1.5 * t));
      glow.material.opacity = 0.55 + 0.12 * Math.sin(1.5 * t);
      nodeRing.rotation.y += 0.14 * dt;
      belt.rotation.y -= 0.08 * dt;
      for (const sphere of spheres) {
        if (SENDING.has(sphere.userData.colour) && random() < 0.02) {
          sphere.getWorldPosition(at);
          group.worldToLocal(at);
          sparks.spawn(at, origin, sphere.userData.colour);
        }
      }
      sparks.tick(dt);
    },
    dispose() {},
  };
};
