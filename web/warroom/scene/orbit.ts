// "orbit": a sun with three tilted orbits; the nodes ride them as planets
// with fading trails.
import { BufferAttribute, BufferGeometry, Color, Group, Line, LineBasicMaterial, PointLight } from "three";
import { GLOW, nodeSphere, pointCloud, ringLine, solidSphere, type NodeSphere } from "./kit";
import { ORBITS, evenAngle, orbitOf } from "./layout";
import type { ModeBuilder } from "./mode";

const TRAIL = 25;

interface Planet {
  rider: Group;
  sphere: NodeSphere;
  trail: BufferAttribute;
  orbit: number;
  phase: number;
}

export const buildOrbit: ModeBuilder = (kit, random = Math.random) => {
  const group = new Group();
  const sun = solidSphere(0.95, 30, 22, "#ffd76e");
  const glow = kit.glowSprite("#ffb84d", 4.6, 0.8);
  const light = new PointLight("#ffd0a0", 1.2, 40);
  group.add(sun, glow, light);
  const spins = ORBITS.map(({ radius, tilt }) => {
    const tilted = new Group();
    tilted.rotation.set(tilt[0], tilt[1], tilt[2]);
    const spin = new Group();
    const dust = new Float32Array(260 * 3);
    for (let j = 0; j < 260; j++) {
      const a = random() * Math.PI * 2;
      dust.set([Math.cos(a) * radius, (random() - 0.5) * 0.08, Math.sin(a) * radius], j * 3);
    }
    spin.add(ringLine(radius, "#3d6aa8", 0.42), pointCloud(dust, { color: "#7fb4ff", size: 0.05, opacity: 0.6 }));
    tilted.add(spin);
    group.add(tilted);
    return spin;
  });
  let riders: Planet[] = [];

  const place = (planet: Planet) => {
    const r = ORBITS[planet.orbit].radius;
    planet.sphere.position.set(Math.cos(planet.phase) * r, 0, Math.sin(planet.phase) * r);
    for (let m = 0; m < TRAIL; m++) {
      const a = planet.phase - (0.7 * m) / (TRAIL - 1);
      planet.trail.setXYZ(m, Math.cos(a) * r, 0, Math.sin(a) * r);
    }
    planet.trail.needsUpdate = true;
  };

  return {
    group,
    cameraPos: [6.4, 4.4, 9.8],
    sync(snapshot) {
      for (const { rider } of riders) kit.release(rider);
      const n = snapshot.nodes.length;
      riders = snapshot.nodes.map((node, i) => {
        const sphere = nodeSphere(node, 0.21);
        const geometry = new BufferGeometry();
        const trail = new BufferAttribute(new Float32Array(TRAIL * 3), 3);
        const fade = new Float32Array(TRAIL * 3);
        const head = new Color(sphere.userData.colour);
        for (let m = 0; m < TRAIL; m++) {
          const k = 1 - m / (TRAIL - 1);
          fade.set([head.r * k, head.g * k, head.b * k], m * 3);
        }
        geometry.setAttribute("position", trail);
        geometry.setAttribute("color", new BufferAttribute(fade, 3));
        const line = new Line(geometry, new LineBasicMaterial({ vertexColors: true, opacity: 0.9, ...GLOW }));
        const rider = new Group();
        rider.add(sphere, line);
        const orbit = orbitOf(i);
        spins[orbit].add(rider);
        const planet = { rider, sphere, trail, orbit, phase: evenAngle(i, n) };
        place(planet);
        return planet;
      });
    },
    tick(t, dt) {
      sun.scale.setScalar(1 + 0.05 * Math.sin(1.8 * t));
      glow.material.opacity = 0.65 + 0.15 * Math.sin(1.8 * t);
      for (const spin of spins) spin.rotation.y += 0.05 * dt;
      for (const planet of riders) {
        planet.phase += dt * ORBITS[planet.orbit].speed;
        place(planet);
      }
    },
    dispose() {
      light.dispose();
    },
  };
};
