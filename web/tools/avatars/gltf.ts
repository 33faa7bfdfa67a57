// A small glTF 2.0 binary writer: one buffer, tightly packed views (4-byte
// aligned), accessors with bounds, sparse morph targets, PNG images.
import type { MeshDraft, Vec3 } from "./geometry.ts";

type Json = Record<string, unknown>;

const FLOAT = 5126;
const UNSIGNED_BYTE = 5121;
const UNSIGNED_SHORT = 5123;
const UNSIGNED_INT = 5125;
const ARRAY_BUFFER = 34962;
const ELEMENT_ARRAY_BUFFER = 34963;

type AccessorType = "SCALAR" | "VEC2" | "VEC3" | "VEC4" | "MAT4";
const COMPONENTS: Record<AccessorType, number> = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4, MAT4: 16 };

function componentType(data: Float32Array | Uint8Array | Uint16Array | Uint32Array): number {
  if (data instanceof Float32Array) return FLOAT;
  if (data instanceof Uint8Array) return UNSIGNED_BYTE;
  if (data instanceof Uint16Array) return UNSIGNED_SHORT;
  return UNSIGNED_INT;
}

/** Bounds rounded outwards to a millionth, so the JSON stays short and still holds every value. */
function bounds(data: ArrayLike<number>, n: number, count: number): { min: number[]; max: number[] } {
  const min = new Array<number>(n).fill(Infinity);
  const max = new Array<number>(n).fill(-Infinity);
  for (let i = 0; i < count; i++) {
    for (let k = 0; k < n; k++) {
      const x = data[i * n + k];
      if (x < min[k]) min[k] = x;
      if (x > max[k]) max[k] = x;
    }
  }
  return { min: min.map((x) => Math.floor(x * 1e6) / 1e6), max: max.map((x) => Math.ceil(x * 1e6) / 1e6) };
}

/** Up to four influences per vertex as joint indices and weights that sum to exactly 255. */
export function packSkin(skin: Readonly<Record<string, number>>, jointOf: (bone: string) => number): { joints: number[]; weights: number[] } {
  const top = Object.entries(skin)
    .filter(([, w]) => w > 1e-4)
    .sort((a, b) => b[1] - a[1] || (a[0] < b[0] ? -1 : 1))
    .slice(0, 4);
  if (top.length === 0) throw new Error("vertex without skin weights");
  const total = top.reduce((s, [, w]) => s + w, 0);
  const weights = top.map(([, w]) => Math.floor((w / total) * 255));
  weights[0] += 255 - weights.reduce((s, w) => s + w, 0);
  const joints = top.map(([bone]) => jointOf(bone));
  while (joints.length < 4) {
    joints.push(0);
    weights.push(0);
  }
  return { joints, weights };
}

export class GltfWriter {
  readonly json = {
    asset: { version: "2.0", generator: "orvik avatar generator" } as Json,
    extensionsUsed: [] as string[],
    extensions: {} as Json,
    scene: 0,
    scenes: [] as Json[],
    nodes: [] as Json[],
    meshes: [] as Json[],
    skins: [] as Json[],
    materials: [] as Json[],
    textures: [] as Json[],
    images: [] as Json[],
    samplers: [] as Json[],
    accessors: [] as Json[],
    bufferViews: [] as Json[],
    buffers: [] as Json[],
  };
  private readonly chunks: Uint8Array[] = [];
  private byteLength = 0;
  private readonly zeroTargets = new Map<number, number>();

  bufferView(bytes: Uint8Array, target?: number): number {
    const pad = (4 - (this.byteLength % 4)) % 4;
    if (pad) this.append(new Uint8Array(pad));
    const view: Json = { buffer: 0, byteOffset: this.byteLength, byteLength: bytes.length };
    if (target !== undefined) view.target = target;
    this.append(bytes);
    return this.json.bufferViews.push(view) - 1;
  }

  private append(bytes: Uint8Array): void {
    this.chunks.push(bytes);
    this.byteLength += bytes.length;
  }

  accessor(data: Float32Array | Uint8Array | Uint16Array | Uint32Array, type: AccessorType, options: { target?: number; normalized?: boolean; bounds?: boolean } = {}): number {
    const n = COMPONENTS[type];
    const count = data.length / n;
    const accessor: Json = {
      bufferView: this.bufferView(new Uint8Array(data.buffer, data.byteOffset, data.byteLength), options.target),
      componentType: componentType(data),
      count,
      type,
    };
    if (options.normalized) accessor.normalized = true;
    if (options.bounds) Object.assign(accessor, bounds(data, n, count));
    return this.json.accessors.push(accessor) - 1;
  }

  /** A morph target that moves none of a primitive's `count` vertices: no data at all. */
  private zeroTarget(count: number): number {
    let index = this.zeroTargets.get(count);
    if (index === undefined) {
      index = this.json.accessors.push({ componentType: FLOAT, count, type: "VEC3", min: [0, 0, 0], max: [0, 0, 0] }) - 1;
      this.zeroTargets.set(count, index);
    }
    return index;
  }

  /** Position deltas of the vertices a target moves, over zeros for the rest. */
  private sparseTarget(count: number, deltas: ReadonlyMap<number, Vec3>): number {
    const indices = [...deltas.keys()].sort((a, b) => a - b);
    const values = new Float32Array(indices.length * 3);
    indices.forEach((v, i) => values.set(deltas.get(v)!, i * 3));
    const { min, max } = bounds(values, 3, indices.length);
    if (indices.length < count) {
      for (let k = 0; k < 3; k++) {
        min[k] = Math.min(min[k], 0);
        max[k] = Math.max(max[k], 0);
      }
    }
    const wide = count > 0xffff;
    const indexData = wide ? new Uint32Array(indices) : new Uint16Array(indices);
    return (
      this.json.accessors.push({
        componentType: FLOAT,
        count,
        type: "VEC3",
        min,
        max,
        sparse: {
          count: indices.length,
          indices: { bufferView: this.bufferView(new Uint8Array(indexData.buffer)), componentType: wide ? UNSIGNED_INT : UNSIGNED_SHORT },
          values: { bufferView: this.bufferView(new Uint8Array(values.buffer)) },
        },
      }) - 1
    );
  }

  image(png: Uint8Array): number {
    return this.json.images.push({ bufferView: this.bufferView(png), mimeType: "image/png" }) - 1;
  }

  texture(image: number): number {
    if (this.json.samplers.length === 0) this.json.samplers.push({ magFilter: 9729, minFilter: 9987, wrapS: 33071, wrapT: 33071 });
    return this.json.textures.push({ sampler: 0, source: image }) - 1;
  }

  mesh(draft: MeshDraft, materialOf: (name: string) => number, jointOf: (bone: string) => number): number {
    const primitives: Json[] = [];
    for (const part of draft.parts.values()) {
      const count = part.vertexCount;
      if (count === 0) throw new Error(`${draft.name}: primitive ${part.material} without vertices`);
      const joints = new Uint8Array(count * 4);
      const weights = new Uint8Array(count * 4);
      part.skins.forEach((skin, i) => {
        const packed = packSkin(skin, jointOf);
        joints.set(packed.joints, i * 4);
        weights.set(packed.weights, i * 4);
      });
      const attributes: Json = {
        POSITION: this.accessor(new Float32Array(part.positions), "VEC3", { target: ARRAY_BUFFER, bounds: true }),
        NORMAL: this.accessor(new Float32Array(part.normals), "VEC3", { target: ARRAY_BUFFER }),
      };
      if (part.hasUvs) attributes.TEXCOORD_0 = this.accessor(new Float32Array(part.uvs), "VEC2", { target: ARRAY_BUFFER });
      attributes.JOINTS_0 = this.accessor(joints, "VEC4", { target: ARRAY_BUFFER });
      attributes.WEIGHTS_0 = this.accessor(weights, "VEC4", { target: ARRAY_BUFFER, normalized: true });
      const indexData = count > 0xffff ? new Uint32Array(part.indices) : new Uint16Array(part.indices);
      const primitive: Json = { attributes, indices: this.accessor(indexData, "SCALAR", { target: ELEMENT_ARRAY_BUFFER }), material: materialOf(part.material), mode: 4 };
      if (draft.targetNames.length) {
        primitive.targets = draft.targetNames.map((name) => {
          const deltas = part.morphs.get(name);
          return { POSITION: deltas ? this.sparseTarget(count, deltas) : this.zeroTarget(count) };
        });
      }
      primitives.push(primitive);
    }
    const mesh: Json = { name: draft.name, primitives };
    if (draft.targetNames.length) {
      mesh.weights = draft.targetNames.map(() => 0);
      mesh.extras = { targetNames: [...draft.targetNames] };
    }
    return this.json.meshes.push(mesh) - 1;
  }

  node(node: Json): number {
    return this.json.nodes.push(node) - 1;
  }

  /** The binary file: header, JSON chunk (space padded), BIN chunk (zero padded). */
  glb(): Uint8Array {
    this.json.buffers = [{ byteLength: this.byteLength }];
    const compact = Object.fromEntries(Object.entries(this.json).filter(([, v]) => !(Array.isArray(v) && v.length === 0)));
    const text = new TextEncoder().encode(JSON.stringify(compact));
    const jsonLength = Math.ceil(text.length / 4) * 4;
    const binLength = Math.ceil(this.byteLength / 4) * 4;
    const total = 12 + 8 + jsonLength + 8 + binLength;
    const out = new Uint8Array(total);
    const view = new DataView(out.buffer);
    view.setUint32(0, 0x46546c67, true);
    view.setUint32(4, 2, true);
    view.setUint32(8, total, true);
    view.setUint32(12, jsonLength, true);
    view.setUint32(16, 0x4e4f534a, true);
    out.set(text, 20);
    out.fill(0x20, 20 + text.length, 20 + jsonLength);
    const bin = 20 + jsonLength;
    view.setUint32(bin, binLength, true);
    view.setUint32(bin + 4, 0x004e4942, true);
    let at = bin + 8;
    for (const chunk of this.chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return out;
  }
}
