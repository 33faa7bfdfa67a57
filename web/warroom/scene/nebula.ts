// "nebula": a three-armed spiral of particles with the nodes as bright stars.
import { Color, Group } from "three";
import { isIdle, warStateColor } from "../modes";
import { pointCloud, solidSphere } from "./kit";
import { nebulaPlace } from "./layout";
import type { ModeBuilder } from "./mode";

const ARM_COLOURS = [new Color("#cfe4ff"), new Color("#6f9fff"), new Color("#8f6fff")];

export const buildNebula: ModeBuilder = (kit, random = Math.random) => {
  const group = new Group();
  const core = solidSphere(0.72, 28, 20, "#dfeeff");
  const glow = kit.glowSprite("#8fc0ff", 4.4, 0.75);
  const count = 2600;
  const positions = new Float32Array(count * 3);
  const colours = new Float32Array(count * 3);
  for (let j = 0; j < count; j++) {
    const arm = j % 3;
    const g = random() ** 0.6;
    const radius = 0.5 + 7.2 * g;
    const angle = 3.6 * g + (arm * 2 * Math.PI) / 3 + (random() - 0.5) * 0.55;
    positions.set([Math.cos(angle) * radius + (random() - 0.5) * 0.4, (random() - 0.5) * (0.9 - 0.5 * g), Math.sin(angle) * radius + (random() - 0.5) * 0.4], j * 3);
    (g < 0.3 ? ARM_COLOURS[0] : g < 0.7 ? ARM_COLOURS[1] : ARM_COLOURS[2]).toArray(colours, j * 3);
  }
  const spiral = pointCloud(positions, { size: 0.09, opacity: 0.85, vertexColors: true }, colours);
  const stars = new Group();
  group.add(core, glow, spiral, stars);

  return {
    group,
    cameraPos: [0, 5.2, 11],
    sync(snapshot) {
      kit.clear(stars);
      snapshot.nodes.forEach((node, i) => {
        const idle = isIdle(node);
        const star = kit.glowSprite(warStateColor(node.state), idle ? 0.42 : 0.72, idle ? 0.6 : 0.95);
        const { angle, radius } = nebulaPlace(i);
        star.position.set(Math.cos(angle) * radius, (random() - 0.5) * 0.5, Math.sin(angle) * radius);
        stars.add(star);
      });
    },
    tick(t, dt) {
      group.rotation.y += 0.07 * dt;
      spiral.rotation.y -= 0.03 * dt;
      core.scale.setScalar(1 + 0.08 * Math.sin(1.2 * t));
      glow.material.opacity = 0.6 + 0.1 * Math.sin(1.2 * t);
    },
    dispose() {},
  };
};
