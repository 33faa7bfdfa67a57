// The building blocks the seven 3D modes share: glow and label sprites drawn
// on small canvases, ring lines, node spheres, a pool of sparks and the star
// field. Glow textures are made once per colour and kept until the kit goes.
import {
  AdditiveBlending,
  BufferAttribute,
  BufferGeometry,
  CanvasTexture,
  Color,
  Group,
  Line,
  LineBasicMaterial,
  Mesh,
  MeshBasicMaterial,
  Points,
  PointsMaterial,
  SphereGeometry,
  Sprite,
  SpriteMaterial,
  Vector3,
  type Texture,
} from "three";
import { releaseTree } from "../../lib/render/releaseThree";
import { warStateColor, type WarNode } from "../modes";

/** The layer of texts in space: the bloom would blow their strokes into one white blot, so they are drawn after it. */
export const LABEL_LAYER = 1;

/** Where the kit gets its drawing canvases (a stub in unit tests). */
export type CanvasFactory = (width: number, height: number) => HTMLCanvasElement;

const domCanvas: CanvasFactory = (width, height) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  return canvas;
};

/** The material options of a glowing object. */
export const GLOW = { transparent: true, blending: AdditiveBlending, depthWrite: false } as const;

export class SceneKit {
  private readonly glows = new Map<string, CanvasTexture>();
  /** Textures the kit owns; releasing an object leaves them alone. */
  readonly shared = new Set<Texture>();

  constructor(private readonly makeCanvas: CanvasFactory = domCanvas) {}

  glowTexture(colour: string): CanvasTexture {
    const known = this.glows.get(colour);
    if (known) return known;
    const canvas = this.makeCanvas(128, 128);
    const g = canvas.getContext("2d");
    if (g) {
      const gradient = g.createRadialGradient(64, 64, 2, 64, 64, 64);
      gradient.addColorStop(0, colour);
      gradient.addColorStop(0.25, `${colour}cc`);
      gradient.addColorStop(1, `${colour}00`);
      g.fillStyle = gradient;
      g.fillRect(0, 0, 128, 128);
    }
    const texture = new CanvasTexture(canvas);
    this.glows.set(colour, texture);
    this.shared.add(texture);
    return texture;
  }

  glowSprite(colour: string, scale: number, opacity = 0.85): Sprite {
    const sprite = new Sprite(new SpriteMaterial({ map: this.glowTexture(colour), opacity, ...GLOW }));
    sprite.scale.setScalar(scale);
    return sprite;
  }

  /** A text in space, on the label layer: drawn over the glow, not into it (see host.ts). */
  labelSprite(text: string, colour = "#9fc3ff"): Sprite {
    const canvas = this.makeCanvas(256, 64);
    const g = canvas.getContext("2d");
    if (g) {
      g.font = '600 34px "Microsoft YaHei",sans-serif';
      g.textAlign = "center";
      g.textBaseline = "middle";
      g.fillStyle = colour;
      g.shadowColor = colour;
      g.shadowBlur = 12;
      g.fillText(text, 128, 34);
    }
    const sprite = new Sprite(new SpriteMaterial({ map: new CanvasTexture(canvas), transparent: true, depthWrite: false }));
    sprite.scale.set(2.6, 0.65, 1);
    sprite.layers.set(LABEL_LAYER);
    return sprite;
  }

  /** Removes every child of `group` and releases it, except the kit's own textures. */
  clear(group: Group): void {
    for (const child of [...group.children]) {
      group.remove(child);
      releaseTree(child, this.shared);
    }
  }

  release(object: Group | Sprite | Mesh): void {
    object.removeFromParent();
    releaseTree(object, this.shared);
  }

  dispose(): void {
    for (const texture of this.shared) texture.dispose();
    this.shared.clear();
    this.glows.clear();
  }
}

/** A circle of 128 segments in the horizontal plane. */
export function ringLine(radius: number, colour: string, opacity: number): Line {
  const points: Vector3[] = [];
  for (let k = 0; k <= 128; k++) {
    const a = (k / 128) * Math.PI * 2;
    points.push(new Vector3(Math.cos(a) * radius, 0, Math.sin(a) * radius));
  }
  return new Line(new BufferGeometry().setFromPoints(points), new LineBasicMaterial({ color: colour, opacity, ...GLOW }));
}

/** A line through the given points. */
export function glowLine(points: readonly Vector3[], colour: string, opacity: number): Line {
  return new Line(new BufferGeometry().setFromPoints([...points]), new LineBasicMaterial({ color: colour, opacity, ...GLOW }));
}

export interface NodeSphere extends Mesh {
  userData: { colour: string };
}

export function nodeSphere(node: WarNode, radius: number): NodeSphere {
  const colour = warStateColor(node.state);
  const mesh = new Mesh(new SphereGeometry(radius, 18, 14), new MeshBasicMaterial({ color: colour })) as unknown as NodeSphere;
  mesh.userData = { colour };
  return mesh;
}

/** A sphere in one unlit colour. */
export function solidSphere(radius: number, widthSegments: number, heightSegments: number, colour: string, opacity = 1): Mesh {
  const material = new MeshBasicMaterial({ color: colour, transparent: opacity < 1, opacity });
  return new Mesh(new SphereGeometry(radius, widthSegments, heightSegments), material);
}

/** Points from a flat list of positions (and colours, when given). */
export function pointCloud(positions: Float32Array, material: { color?: string; size: number; opacity: number; vertexColors?: boolean }, colours?: Float32Array): Points {
  const geometry = new BufferGeometry();
  geometry.setAttribute("position", new BufferAttribute(positions, 3));
  if (colours) geometry.setAttribute("color", new BufferAttribute(colours, 3));
  return new Points(geometry, new PointsMaterial({ ...material, sizeAttenuation: true, ...GLOW }));
}

/** A point at a uniformly random direction times `distance`. */
export function randomDirection(distance: number, random: () => number = Math.random): Vector3 {
  const z = 2 * random() - 1;
  const a = 2 * Math.PI * random();
  const r = Math.sqrt(1 - z * z);
  return new Vector3(r * Math.cos(a) * distance, r * Math.sin(a) * distance, z * distance);
}

export function starField(random: () => number = Math.random): Points {
  const positions = new Float32Array(1600 * 3);
  for (let i = 0; i < 1600; i++) randomDirection(42 + 48 * random(), random).toArray(positions, i * 3);
  return pointCloud(positions, { color: "#a8c4ff", size: 0.34, opacity: 0.75 });
}

interface Spark {
  mesh: Mesh<SphereGeometry, MeshBasicMaterial>;
  from: Vector3;
  to: Vector3;
  t: number;
  duration: number;
}

/** Small glowing spheres sent from one point to another; a spawn with none free does nothing. */
export class SparkPool {
  private readonly sparks: Spark[] = [];

  constructor(parent: Group, size = 72, radius = 0.075, colour = "#59e8ff") {
    const geometry = new SphereGeometry(radius, 10, 8);
    for (let i = 0; i < size; i++) {
      const mesh = new Mesh(geometry, new MeshBasicMaterial({ color: colour, ...GLOW }));
      mesh.visible = false;
      parent.add(mesh);
      this.sparks.push({ mesh, from: new Vector3(), to: new Vector3(), t: 1, duration: 1 });
    }
  }

  /** Sends a spark; answers the index of the spark taken, or -1 when none is free. */
  spawn(from: Vector3, to: Vector3, colour: string, duration = 0.9 + 0.08 * from.distanceTo(to)): number {
    const index = this.sparks.findIndex((s) => s.t >= 1);
    if (index < 0) return -1;
    const spark = this.sparks[index];
    spark.from.copy(from);
    spark.to.copy(to);
    spark.t = 0;
    spark.duration = duration;
    spark.mesh.material.color.set(colour);
    spark.mesh.visible = true;
    return index;
  }

  /** Advances every spark; calls `arrived` with the index of each spark that reached its end. */
  tick(dt: number, scale = (t: number) => 0.7 + 0.9 * Math.sin(Math.PI * t), arrived?: (index: number) => void): void {
    this.sparks.forEach((spark, index) => {
      if (spark.t >= 1) {
        spark.mesh.visible = false;
        return;
      }
      spark.t = Math.min(1, spark.t + dt / spark.duration);
      spark.mesh.position.lerpVectors(spark.from, spark.to, spark.t);
      spark.mesh.scale.setScalar(scale(spark.t));
      if (spark.t >= 1) arrived?.(index);
    });
  }

  get busy(): number {
    return this.sparks.filter((s) => s.t < 1).length;
  }
}

const WHITE = new Color("#ffffff");

/** `colour` mixed toward white by `amount` (0 … 1), written into `into`. */
export function towardWhite(colour: Color, amount: number, into: Color): Color {
  return into.copy(colour).lerp(WHITE, amount);
}
