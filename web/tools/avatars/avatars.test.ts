// The generated persona models as files: a well-formed glTF binary, VRM 1.0
// humanoid and expressions that three-vrm and other VRM tools can rely on,
// toon outfit materials the recolouring reaches, the project as author.
import { readFileSync } from "node:fs";
import { beforeAll, describe, expect, it } from "vitest";
import { buildAvatar } from "./avatar.ts";
import { AVATAR_AUTHOR, AVATAR_LICENSE_URL } from "../../interview/avatar/credits.ts";
import { PERSONAS } from "./personas.ts";
import type { Persona } from "./shapes.ts";

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- a glTF document walked as parsed; the expectations check its shape
type Json = Record<string, any>;

interface Glb {
  json: Json;
  bin: Uint8Array;
}

function readGlb(file: Uint8Array): Glb {
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  expect(view.getUint32(0, true), "magic").toBe(0x46546c67);
  expect(view.getUint32(4, true), "container version").toBe(2);
  expect(view.getUint32(8, true), "declared length").toBe(file.byteLength);
  const jsonLength = view.getUint32(12, true);
  expect(view.getUint32(16, true), "first chunk is JSON").toBe(0x4e4f534a);
  expect(jsonLength % 4, "JSON chunk padded").toBe(0);
  const json = JSON.parse(new TextDecoder().decode(file.subarray(20, 20 + jsonLength)));
  const binAt = 20 + jsonLength;
  const binLength = view.getUint32(binAt, true);
  expect(view.getUint32(binAt + 4, true), "second chunk is BIN").toBe(0x004e4942);
  expect(binAt + 8 + binLength, "chunks fill the file").toBe(file.byteLength);
  return { json, bin: file.subarray(binAt + 8, binAt + 8 + binLength) };
}

const COMPONENT: Record<number, { size: number; read: (v: DataView, at: number) => number }> = {
  5121: { size: 1, read: (v, at) => v.getUint8(at) },
  5123: { size: 2, read: (v, at) => v.getUint16(at, true) },
  5125: { size: 4, read: (v, at) => v.getUint32(at, true) },
  5126: { size: 4, read: (v, at) => v.getFloat32(at, true) },
};
const WIDTH: Record<string, number> = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4, MAT4: 16 };

/** An accessor's elements, `width` numbers each, sparse values applied over the base (or zeros). */
interface Elements {
  count: number;
  width: number;
  data: Float64Array;
}

const row = ({ width, data }: Elements, i: number): number[] => Array.from(data.subarray(i * width, (i + 1) * width));
const rows = (e: Elements): number[][] => Array.from({ length: e.count }, (_, i) => row(e, i));

function readAccessor({ json, bin }: Glb, index: number): Elements {
  const accessor = json.accessors[index];
  const width = WIDTH[accessor.type];
  const view = new DataView(bin.buffer, bin.byteOffset, bin.byteLength);
  const read = (viewIndex: number, offset: number, count: number, componentType: number, n: number, into: Float64Array) => {
    const comp = COMPONENT[componentType];
    const bv = json.bufferViews[viewIndex];
    const start = (bv.byteOffset ?? 0) + offset;
    expect(start + count * n * comp.size, `accessor ${index} inside its view`).toBeLessThanOrEqual((bv.byteOffset ?? 0) + bv.byteLength);
    expect(start % comp.size, `accessor ${index} aligned`).toBe(0);
    for (let i = 0; i < count * n; i++) into[i] = comp.read(view, start + i * comp.size);
    return into;
  };
  const data = new Float64Array(accessor.count * width);
  if (accessor.bufferView !== undefined) read(accessor.bufferView, accessor.byteOffset ?? 0, accessor.count, accessor.componentType, width, data);
  if (accessor.sparse) {
    const { count, indices, values } = accessor.sparse;
    const at = read(indices.bufferView, indices.byteOffset ?? 0, count, indices.componentType, 1, new Float64Array(count));
    const vals = read(values.bufferView, values.byteOffset ?? 0, count, accessor.componentType, width, new Float64Array(count * width));
    let disorder = 0;
    at.forEach((vertex, i) => {
      if (vertex >= accessor.count || (i > 0 && vertex <= at[i - 1])) disorder++;
      data.set(vals.subarray(i * width, (i + 1) * width), vertex * width);
    });
    expect(disorder, `accessor ${index}: sparse indices out of range or not increasing`).toBe(0);
  }
  return { count: accessor.count, width, data };
}

/** The bones VRM 1.0 requires and, for every bone, the bone it must hang under (optional ones may be skipped). */
const REQUIRED = [
  "hips",
  "spine",
  "head",
  "leftUpperLeg",
  "leftLowerLeg",
  "leftFoot",
  "rightUpperLeg",
  "rightLowerLeg",
  "rightFoot",
  "leftUpperArm",
  "leftLowerArm",
  "leftHand",
  "rightUpperArm",
  "rightLowerArm",
  "rightHand",
];
const VRM_PARENT: Record<string, string> = {
  spine: "hips",
  chest: "spine",
  upperChest: "chest",
  neck: "upperChest",
  head: "neck",
  leftEye: "head",
  rightEye: "head",
  jaw: "head",
  leftUpperLeg: "hips",
  leftLowerLeg: "leftUpperLeg",
  leftFoot: "leftLowerLeg",
  leftToes: "leftFoot",
  rightUpperLeg: "hips",
  rightLowerLeg: "rightUpperLeg",
  rightFoot: "rightLowerLeg",
  rightToes: "rightFoot",
  leftShoulder: "upperChest",
  leftUpperArm: "leftShoulder",
  leftLowerArm: "leftUpperArm",
  leftHand: "leftLowerArm",
  rightShoulder: "upperChest",
  rightUpperArm: "rightShoulder",
  rightLowerArm: "rightUpperArm",
  rightHand: "rightLowerArm",
};
const STAGE_EXPRESSIONS = ["aa", "ih", "ou", "ee", "oh", "blink"];
/** the names the stage's recolouring rules look for */
const OUTFIT_MATERIAL: Record<string, string> = { velka: "outfit_top", tovan: "outfit_top", brisna: "outfit" };

function parents(json: Json): Map<number, number> {
  const parent = new Map<number, number>();
  json.nodes.forEach((node: Json, i: number) => {
    for (const child of node.children ?? []) {
      expect(parent.has(child), `node ${child} has one parent`).toBe(false);
      parent.set(child, i);
    }
  });
  return parent;
}

/** World position of a node from translations only (the rest pose has no rotation or scale). */
function worldPosition(json: Json, parent: Map<number, number>, node: number): number[] {
  const out = [0, 0, 0];
  for (let n: number | undefined = node; n !== undefined; n = parent.get(n)) {
    const def = json.nodes[n];
    expect(def.rotation ?? [0, 0, 0, 1], `node ${n} unrotated`).toEqual([0, 0, 0, 1]);
    expect(def.scale ?? [1, 1, 1], `node ${n} unscaled`).toEqual([1, 1, 1]);
    (def.translation ?? [0, 0, 0]).forEach((t: number, k: number) => (out[k] += t));
  }
  return out;
}

const built = new Map<string, Uint8Array>();
const fileOf = (persona: Persona) => built.get(persona.id) ?? built.set(persona.id, buildAvatar(persona)).get(persona.id)!;

describe.each(PERSONAS.map((p) => [p.id, p] as const))("%s.vrm", (id, persona) => {
  let file: Uint8Array;
  let glb: Glb;
  let json: Json;
  let vrm: Json;
  beforeAll(() => {
    file = fileOf(persona);
    glb = readGlb(file);
    json = glb.json;
    vrm = json.extensions.VRMC_vrm;
  });

  it("is a glTF 2.0 binary whose views and accessors stay inside one buffer", () => {
    expect(json.asset.version).toBe("2.0");
    expect(json.extensionsUsed).toEqual(expect.arrayContaining(["VRMC_vrm", "VRMC_materials_mtoon"]));
    for (const required of json.extensionsRequired ?? []) expect(json.extensionsUsed).toContain(required);
    expect(json.buffers).toHaveLength(1);
    expect(json.buffers[0].uri).toBeUndefined();
    expect(glb.bin.byteLength - json.buffers[0].byteLength).toBeGreaterThanOrEqual(0);
    expect(glb.bin.byteLength - json.buffers[0].byteLength).toBeLessThan(4);
    for (const bv of json.bufferViews) {
      expect((bv.byteOffset ?? 0) + bv.byteLength).toBeLessThanOrEqual(json.buffers[0].byteLength);
      expect((bv.byteOffset ?? 0) % 4).toBe(0);
    }
    json.accessors.forEach((accessor: Json, i: number) => {
      expect(accessor.count, `accessor ${i} count`).toBeGreaterThan(0);
      readAccessor(glb, i);
    });
    expect(json.scenes[json.scene].nodes.length).toBeGreaterThan(0);
  });

  it("has meshes whose attributes agree, with positions inside their bounds and indices in range", () => {
    for (const mesh of json.meshes) {
      const targetCount = mesh.extras?.targetNames?.length ?? 0;
      for (const primitive of mesh.primitives) {
        const count = json.accessors[primitive.attributes.POSITION].count;
        for (const a of Object.values<number>(primitive.attributes)) expect(json.accessors[a].count, `${mesh.name} attribute count`).toBe(count);
        const { min, max } = json.accessors[primitive.attributes.POSITION];
        const outside = rows(readAccessor(glb, primitive.attributes.POSITION)).filter((p) => p.some((x, k) => x < min[k] || x > max[k]));
        expect(outside, `${mesh.name}: positions outside the accessor bounds`).toEqual([]);
        const unnormal = rows(readAccessor(glb, primitive.attributes.NORMAL)).filter((n) => Math.abs(Math.hypot(...n) - 1) > 1e-3);
        expect(unnormal, `${mesh.name}: normals not of unit length`).toEqual([]);
        const indices = readAccessor(glb, primitive.indices).data;
        expect(indices.length % 3).toBe(0);
        expect(indices.reduce((m, i) => Math.max(m, i), 0)).toBeLessThan(count);
        expect(primitive.targets?.length ?? 0, `${mesh.name}: every primitive has the mesh's morph targets`).toBe(targetCount);
        for (const target of primitive.targets ?? []) {
          const acc = json.accessors[target.POSITION];
          expect(acc.count).toBe(count);
          expect(acc.min && acc.max, "morph target bounds").toBeTruthy();
          // a face morph moves features by millimetres to a few centimetres, never flings a vertex away
          const longest = rows(readAccessor(glb, target.POSITION)).reduce((m, d) => Math.max(m, Math.hypot(...d)), 0);
          expect(longest).toBeLessThan(0.04);
        }
      }
    }
  });

  it("is skinned to the skeleton with four weights per vertex that sum to one, bound at the rest pose", () => {
    expect(json.skins).toHaveLength(1);
    const skin = json.skins[0];
    const parent = parents(json);
    const ibm = rows(readAccessor(glb, skin.inverseBindMatrices));
    expect(ibm).toHaveLength(skin.joints.length);
    skin.joints.forEach((joint: number, i: number) => {
      const [x, y, z] = worldPosition(json, parent, joint);
      const m = ibm[i];
      // the inverse bind matrix undoes the joint's rest transform
      expect([m[12] + x, m[13] + y, m[14] + z].map((v) => Math.abs(v) < 1e-5)).toEqual([true, true, true]);
      expect([m[0], m[5], m[10], m[15]]).toEqual([1, 1, 1, 1]);
    });
    const meshNodes = json.nodes.filter((n: Json) => n.mesh !== undefined);
    expect(meshNodes.length).toBeGreaterThan(0);
    for (const node of meshNodes) {
      expect(node.skin).toBe(0);
      for (const primitive of json.meshes[node.mesh].primitives) {
        const joints = rows(readAccessor(glb, primitive.attributes.JOINTS_0));
        const weights = rows(readAccessor(glb, primitive.attributes.WEIGHTS_0));
        expect(json.accessors[primitive.attributes.WEIGHTS_0]).toMatchObject({ componentType: 5121, normalized: true });
        const badSums = weights.filter((w) => w.reduce((s, x) => s + x, 0) !== 255);
        expect(badSums, "weights not summing to one").toEqual([]);
        const badJoints = joints.filter((j, v) => j.some((joint, k) => weights[v][k] > 0 && joint >= skin.joints.length));
        expect(badJoints, "weighted joints outside the skin").toEqual([]);
      }
    }
  });

  it("names every required humanoid bone once, each under the bone VRM puts it under, in a T-pose facing +z", () => {
    const bones: Record<string, { node: number }> = vrm.humanoid.humanBones;
    expect(vrm.specVersion).toBe("1.0");
    for (const bone of REQUIRED) expect(bones[bone], bone).toBeDefined();
    const nodes = Object.values(bones).map((b) => b.node);
    expect(new Set(nodes).size).toBe(nodes.length);
    for (const n of nodes) expect(json.nodes[n], `bone node ${n}`).toBeDefined();
    const parent = parents(json);
    const boneOfNode = new Map(Object.entries(bones).map(([name, b]) => [b.node, name]));
    for (const [bone, { node }] of Object.entries(bones)) {
      let expected = VRM_PARENT[bone];
      while (expected && !bones[expected]) expected = VRM_PARENT[expected];
      let up = parent.get(node);
      while (up !== undefined && !boneOfNode.has(up)) up = parent.get(up);
      expect(up === undefined ? undefined : boneOfNode.get(up), `${bone}'s parent bone`).toBe(expected);
    }
    const at = (bone: string) => worldPosition(json, parent, bones[bone].node);
    expect(at("leftHand")[0]).toBeGreaterThan(at("leftUpperArm")[0]);
    expect(at("leftUpperArm")[0]).toBeGreaterThan(0);
    expect(at("rightHand")[0]).toBeLessThan(at("rightUpperArm")[0]);
    expect(Math.abs(at("leftHand")[1] - at("leftUpperArm")[1])).toBeLessThan(0.01);
    expect(at("head")[1]).toBeGreaterThan(at("hips")[1]);
    expect(at("leftToes")[2]).toBeGreaterThan(at("leftFoot")[2]);
    expect(at("leftEye")[2]).toBeGreaterThan(at("head")[2]);
  });

  it("has the expressions the stage drives, bound to morph targets that move the face", () => {
    const presets: Record<string, Json> = vrm.expressions.preset;
    for (const name of [...STAGE_EXPRESSIONS, "blinkLeft", "blinkRight"]) {
      const binds = presets[name]?.morphTargetBinds ?? [];
      expect(binds.length, `${name} binds`).toBeGreaterThan(0);
      for (const bind of binds) {
        const mesh = json.meshes[json.nodes[bind.node].mesh];
        expect(bind.index).toBeLessThan(mesh.extras.targetNames.length);
        expect(bind.weight).toBeGreaterThan(0);
        expect(bind.weight).toBeLessThanOrEqual(1);
        const moved = mesh.primitives.some((p: Json) => json.accessors[p.targets[bind.index].POSITION].sparse);
        expect(moved, `${name} moves something`).toBe(true);
      }
    }
    expect(vrm.lookAt.type).toBe("bone");
    expect(vrm.humanoid.humanBones.leftEye && vrm.humanoid.humanBones.rightEye).toBeTruthy();
  });

  it("dresses the outfit in a toon material with a picture the recolouring can reach; every material is a worn toon one", () => {
    for (const material of json.materials) {
      expect(material.extensions?.VRMC_materials_mtoon?.specVersion, material.name).toBe("1.0");
    }
    const worn = new Set(json.meshes.flatMap((m: Json) => m.primitives.map((p: Json) => p.material)));
    expect(
      json.materials.filter((_: Json, i: number) => !worn.has(i)).map((m: Json) => m.name),
      "materials nobody wears",
    ).toEqual([]);
    const outfit = json.materials.filter((m: Json) => m.name === OUTFIT_MATERIAL[id]);
    expect(outfit).toHaveLength(1);
    const textureOf = (info: Json | undefined) => {
      expect(info, "texture reference").toBeDefined();
      const image = json.images[json.textures[info!.index].source];
      expect(image.mimeType).toBe("image/png");
      const bv = json.bufferViews[image.bufferView];
      return glb.bin.subarray(bv.byteOffset, bv.byteOffset + bv.byteLength);
    };
    const base = textureOf(outfit[0].pbrMetallicRoughness.baseColorTexture);
    expect([...base.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    textureOf(outfit[0].extensions.VRMC_materials_mtoon.shadeMultiplyTexture);
  });

  it("credits the project as author under its licence, and nobody else", () => {
    expect(vrm.meta).toMatchObject({ name: persona.name, authors: [AVATAR_AUTHOR], licenseUrl: AVATAR_LICENSE_URL, modification: "allowModification" });
    expect(vrm.meta.thirdPartyLicenses).toBeUndefined();
    expect(JSON.stringify(json)).not.toMatch(/VTubeMe|CC BY/i);
  });

  it("stays small enough to embed", () => {
    expect(file.byteLength).toBeLessThan(600 * 1024);
  });

  it("has a committed preview picture", () => {
    const png = readFileSync(new URL(`../../public/avatars/${id}.png`, import.meta.url));
    expect([...png.subarray(1, 4)].map((c) => String.fromCharCode(c)).join("")).toBe("PNG");
    // IHDR width and height
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([128, 128]);
  });
});

// one persona is enough: they share every step
it("comes out the same on every build", () => {
  expect(Buffer.from(buildAvatar(PERSONAS[0])).equals(Buffer.from(fileOf(PERSONAS[0])))).toBe(true);
});
