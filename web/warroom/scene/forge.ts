// "forge": a glowing core with two turning rings and an accretion disk that
// falls inward; scrap sparks fly off and finished products rise and fade.
import { BufferAttribute, Group, Mesh, MeshBasicMaterial, PointLight, SphereGeometry, TorusGeometry, Vector3, type Sprite } from "three";
import { isIdle, warStateColor } from "../modes";
import { GLOW, pointCloud, solidSphere, type SceneKit } from "./kit";
import { FORGE_RADIUS, evenAngle } from "./layout";
import type { ModeBuilder } from "./mode";

const DISK = 800;
const SCRAP = 46;
const PRODUCT_TOP = 4.2;

interface Scrap {
  mesh: Mesh;
  velocity: Vector3;
  life: number;
}

/** The accretion disk: points that circle inward and start again at its rim. */
function buildDisk(random: () => number) {
  const radius = new Float32Array(DISK);
  const angle = new Float32Array(DISK);
  for (let j = 0; j < DISK; j++) {
    radius[j] = 2.3 + 1.7 * random();
    angle[j] = random() * Math.PI * 2;
  }
  const points = pointCloud(new Float32Array(DISK * 3), { color: "#ff9d5c", size: 0.055, opacity: 0.9 });
  const positions = points.geometry.getAttribute("position") as BufferAttribute;
  const tick = (dt: number) => {
    for (let j = 0; j < DISK; j++) {
      radius[j] -= dt * (0.24 + (4 - radius[j]) * 0.2);
      angle[j] += (dt * 2.4) / Math.max(1.4, radius[j]);
      if (radius[j] < 2.3) {
        radius[j] = 3.6 + 0.5 * random();
        angle[j] = random() * Math.PI * 2;
      }
      positions.setXYZ(j, Math.cos(angle[j]) * radius[j], (random() - 0.5) * 0.14, Math.sin(angle[j]) * radius[j]);
    }
    positions.needsUpdate = true;
  };
  return { points, tick };
}

/** Scrap sparks thrown up off the core that fall back under their weight and fade; a free one flies now and then. */
function buildScraps(group: Group, random: () => number) {
  const scrapGeometry = new SphereGeometry(0.05, 8, 6);
  const scrapMaterial = new MeshBasicMaterial({ color: "#ffd76e", ...GLOW });
  const scraps: Scrap[] = Array.from({ length: SCRAP }, () => {
    const mesh = new Mesh(scrapGeometry, scrapMaterial);
    mesh.visible = false;
    group.add(mesh);
    return { mesh, velocity: new Vector3(), life: 0 };
  });
  return (dt: number) => {
    const dead = scraps.find((s) => s.life <= 0);
    if (dead && random() < 0.08) {
      dead.life = 1;
      dead.mesh.position.set(0, 0.4, 0);
      dead.velocity.set((random() - 0.5) * 2.6, 1.6 + 1.8 * random(), (random() - 0.5) * 2.6);
      dead.mesh.visible = true;
    }
    for (const scrap of scraps) {
      if (scrap.life <= 0) continue;
      scrap.life -= 0.9 * dt;
      scrap.velocity.y -= 3.4 * dt;
      scrap.mesh.position.addScaledVector(scrap.velocity, dt);
      if (scrap.life <= 0) scrap.mesh.visible = false;
    }
  };
}

/** Finished products: green glows that spiral up from the core and fade out at the top. */
function tickProducts(kit: SceneKit, products: Group, t: number, dt: number, random: () => number): void {
  if (random() < 0.05) {
    const product = kit.glowSprite("#3fb950", 0.4);
    product.position.set(0, 0.6, 0);
    products.add(product);
  }
  (products.children as Sprite[]).slice().forEach((product, k) => {
    const height = product.position.y + 1.6 * dt;
    if (height > PRODUCT_TOP) return kit.release(product);
    const a = 2.4 * t + k;
    const r = 0.8 + 0.7 * height;
    product.position.set(Math.cos(a) * r, height, Math.sin(a) * r);
    product.material.opacity = Math.max(0, 1 - height / PRODUCT_TOP);
  });
}

export const buildForge: ModeBuilder = (kit, random = Math.random) => {
  const group = new Group();
  const core = solidSphere(1, 30, 22, "#ffb46a");
  const glow = kit.glowSprite("#ff9d5c", 5, 0.8);
  const light = new PointLight("#ffb46a", 1.4, 34);
  const torusA = new Mesh(new TorusGeometry(1.75, 0.028, 8, 110), new MeshBasicMaterial({ color: "#ff9d5c", opacity: 0.85, ...GLOW }));
  torusA.rotation.x = Math.PI / 2.3;
  const torusB = new Mesh(new TorusGeometry(2.18, 0.02, 8, 110), new MeshBasicMaterial({ color: "#ffd76e", opacity: 0.55, ...GLOW }));
  torusB.rotation.set(Math.PI / 1.9, 0, 0.4);
  const disk = buildDisk(random);
  const tickScraps = buildScraps(group, random);
  const products = new Group();
  const stars = new Group();
  group.add(core, glow, light, torusA, torusB, disk.points, products, stars);

  return {
    group,
    cameraPos: [5.6, 3.4, 7.6],
    sync(snapshot) {
      kit.clear(stars);
      const n = snapshot.nodes.length;
      snapshot.nodes.forEach((node, i) => {
        const idle = isIdle(node);
        const star = kit.glowSprite(warStateColor(node.state), idle ? 0.4 : 0.66, idle ? 0.55 : 0.9);
        const a = evenAngle(i, n);
        star.position.set(Math.cos(a) * FORGE_RADIUS, (random() - 0.5) * 0.4, Math.sin(a) * FORGE_RADIUS);
        stars.add(star);
      });
    },
    tick(t, dt) {
      core.scale.setScalar(1 + 0.1 * Math.sin(2.4 * t));
      glow.material.opacity = 0.62 + 0.14 * Math.sin(2.4 * t);
      torusA.rotation.z += 0.5 * dt;
      torusB.rotation.z -= 0.32 * dt;
      disk.tick(dt);
      tickScraps(dt);
      tickProducts(kit, products, t, dt, random);
    },
    dispose() {
      light.dispose();
    },
  };
};
