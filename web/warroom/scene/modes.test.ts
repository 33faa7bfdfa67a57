// The 3D modes outside a browser: their scene graphs, node placement over
// time, and that every GPU resource they ever held is released.
import { BufferGeometry, Line, Material, Mesh, Object3D, Sprite, Texture, Vector3 } from "three";
import { describe, expect, it } from "vitest";
import { mockViewModel } from "../../lib/neural-graph/demoData";
import { releaseTree } from "../../lib/render/releaseThree";
import { WAR_3D_MODES, type WarSnapshot } from "../modes";
import { stubCanvas } from "../test-support/fakeCanvas";
import { warNode, warSnapshot } from "../test-support/nodes";
import { ModeDriver } from "./driver";
import { LABEL_LAYER, SceneKit, type NodeSphere } from "./kit";
import type { WarRoomSceneMode } from "./mode";
import { modeBuilder } from "./modes3d";
import { buildGrid } from "./grid";

function seeded(seed = 1) {
  let s = seed;
  return () => {
    s = (s * 16807) % 2147483647;
    return s / 2147483647;
  };
}

function build(key: string) {
  const kit = new SceneKit(stubCanvas);
  const mode = modeBuilder(key)(kit, seeded());
  return { kit, mode };
}

function run(mode: WarRoomSceneMode, seconds: number, dt = 0.05, each?: () => void) {
  for (let t = 0; t < seconds; t += dt) {
    mode.tick(t, dt);
    each?.();
  }
}

/** Every geometry, material and texture below `root` right now. */
function resources(root: Object3D, into = new Set<BufferGeometry | Material | Texture>()) {
  root.traverse((o) => {
    const held = o as Object3D & { geometry?: BufferGeometry; material?: Material };
    if (held.geometry) into.add(held.geometry);
    if (held.material) {
      into.add(held.material);
      for (const value of Object.values(held.material)) if ((value as Texture)?.isTexture) into.add(value as Texture);
    }
  });
  return into;
}

const spheres = (root: Object3D) => {
  const found: NodeSphere[] = [];
  root.traverse((o) => {
    if ((o as Mesh).isMesh && typeof o.userData.colour === "string") found.push(o as NodeSphere);
  });
  return found;
};

const demo: WarSnapshot = mockViewModel(0);

describe("3D modes", () => {
  it.each([...WAR_3D_MODES])("%s releases every geometry, material and texture it ever held", (key) => {
    const { kit, mode } = build(key);
    const seen = resources(mode.group);
    const disposed = new Set<unknown>();
    const watched = new Set<unknown>();
    const watch = () => {
      for (const r of resources(mode.group, seen)) {
        if (watched.has(r)) continue;
        watched.add(r);
        r.addEventListener("dispose", () => disposed.add(r));
      }
    };
    watch();
    mode.sync(demo);
    run(mode, 4, 0.05, watch);
    // a second sync replaces the node objects of the first
    mode.sync(warSnapshot(warNode("only", "agent", "running")));
    run(mode, 4, 0.05, watch);

    mode.dispose();
    releaseTree(mode.group, kit.shared);
    kit.dispose();
    const left = [...seen].filter((r) => !disposed.has(r));
    expect(left.map((r) => r.constructor.name)).toEqual([]);
    expect(seen.size).toBeGreaterThan(3);
  });

  it("flat: the five floor names are on the label layer, drawn over the glow, and nothing else is", () => {
    const { mode } = build("flat");
    mode.sync(demo);
    const onLabels: Object3D[] = [];
    mode.group.traverse((o) => {
      if (o.layers.isEnabled(LABEL_LAYER)) onLabels.push(o);
    });
    expect(onLabels).toHaveLength(5);
    expect(onLabels.every((o) => (o as Sprite).isSprite && !o.layers.isEnabled(0))).toBe(true);
  });

  it("ring: a lone node starts at angle 0, radius 4.2, and its spoke still meets it after a minute", () => {
    const { mode } = build("ring");
    mode.sync(warSnapshot(warNode("a", "agent", "running")));
    const [sphere] = spheres(mode.group);
    expect(sphere.position.x).toBeCloseTo(4.2);
    expect(sphere.position.z).toBeCloseTo(0);
    run(mode, 60);
    mode.group.updateMatrixWorld(true);
    const spoke = sphere.parent?.children.find((o) => (o as Line).isLine) as Line;
    const end = new Vector3().fromBufferAttribute(spoke.geometry.getAttribute("position") as never, 1).applyMatrix4(spoke.matrixWorld);
    const at = sphere.getWorldPosition(new Vector3());
    expect(end.distanceTo(at)).toBeLessThan(1e-6);
    expect(Math.hypot(at.x, at.z)).toBeCloseTo(4.2);
    expect(Math.abs(Math.atan2(at.z, at.x))).toBeGreaterThan(0.1); // it did turn
  });

  it("orbit: nodes 0 and 3 of four share the first orbit", () => {
    const { mode } = build("orbit");
    const states = ["running", "failed", "queued", "succeeded"];
    mode.sync(warSnapshot(...states.map((s, i) => warNode(`p${i}`, "agent", s))));
    const byColour = new Map(spheres(mode.group).map((s) => [s.userData.colour, s]));
    const orbitOf = (colour: string) => byColour.get(colour)?.parent?.parent;
    expect(orbitOf("#58a6ff")).toBe(orbitOf("#3fb950"));
    expect(orbitOf("#58a6ff")).not.toBe(orbitOf("#f85149"));
    expect(orbitOf("#f85149")).not.toBe(orbitOf("#d29922"));
  });

  it("flat: each node stands on the floor of its kind", () => {
    const { mode } = build("flat");
    mode.sync(warSnapshot(warNode("h", "human", "running"), warNode("c", "commander", "failed"), warNode("a", "agent", "queued")));
    const heights = new Map(spheres(mode.group).map((s) => [s.userData.colour, s.position.y]));
    expect(heights.get("#58a6ff")).toBeCloseTo(3.4 + 0.18);
    expect(heights.get("#f85149")).toBeCloseTo(1.7 + 0.18);
    expect(heights.get("#d29922")).toBeCloseTo(-3.4 + 0.18);
  });

  it("neural: the galaxy is the same whatever the snapshot holds", () => {
    const count = (key: string, snapshot: WarSnapshot) => {
      const { mode } = build(key);
      mode.sync(snapshot);
      let n = 0;
      mode.group.traverse(() => n++);
      return n;
    };
    expect(count("neural", demo)).toBe(count("neural", warSnapshot()));
    expect(count("ring", demo)).toBeGreaterThan(count("ring", warSnapshot()));
  });

  it("an unknown mode key builds the light grid", () => {
    expect(modeBuilder("nope")).toBe(buildGrid);
    expect(modeBuilder("toString")).toBe(buildGrid);
  });
});

describe("ModeDriver", () => {
  it("re-syncs only when ids or states change", () => {
    let syncs = 0;
    let ticks = 0;
    const driver = new ModeDriver({
      group: new Object3D() as never,
      cameraPos: [0, 0, 0],
      sync: () => syncs++,
      tick: () => ticks++,
      dispose() {},
    });
    driver.frame(0, 0);
    expect([syncs, ticks]).toEqual([0, 1]); // nothing stored yet
    driver.setData(warSnapshot(warNode("a", "agent", "idle", "甲"), warNode("b")));
    driver.frame(0, 0);
    driver.setData(warSnapshot(warNode("a", "agent", "idle", "乙"), warNode("b")));
    driver.frame(0, 0);
    expect(syncs).toBe(1);
    driver.setData(warSnapshot(warNode("a", "agent", "running"), warNode("b")));
    driver.frame(0, 0);
    driver.frame(0, 0);
    expect([syncs, ticks]).toEqual([2, 5]);
  });
});
