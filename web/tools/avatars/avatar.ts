// Builds one persona's VRM 1.0 file: skeleton, the body, face and hair
// meshes skinned to it, toon materials with their pictures, and the VRM
// extension that names the bones and expressions.
import { BODY_MATERIALS, BodyBuilder } from "./body.ts";
import { FACE_MATERIALS, FACE_TARGETS, buildEyes, buildGlasses, buildMouth, eyeCentres, jawMotion } from "./face.ts";
import type { Vec3 } from "./geometry.ts";
import { add, MeshDraft, sub } from "./geometry.ts";
import { buildHair, HAIR_MATERIALS } from "./hair.ts";
import { buildEars, buildHeadSkin, headFrame } from "./head.ts";
import type { Persona } from "./shapes.ts";
import { GltfWriter } from "./gltf.ts";
import { encodePng } from "./png.ts";
import { BONE_NAMES, BONE_PARENTS, buildSkeleton, type BoneName } from "./skeleton.ts";
import { facePicture, hairPicture, irisPicture, outfitPicture } from "./textures.ts";
import type { MaterialSpec } from "./vrm.ts";
import { mtoonMaterial, vrmExtension } from "./vrm.ts";

export const FACE_SKIN = "face_skin";

/** Texture indices of a persona's pictures. */
interface Pictures {
  outfit: number;
  face: number;
  hair: number;
  iris: number;
}

function materialSpecs(persona: Persona, pictures: Pictures): MaterialSpec[] {
  const { palette: p, outfit: o } = persona;
  const specs: MaterialSpec[] = [
    { name: FACE_SKIN, colour: "#ffffff", shade: "#e4c2bb", texture: pictures.face },
    { name: BODY_MATERIALS.skin, colour: p.skin, shade: p.skinShade },
    { name: FACE_MATERIALS.eyeWhite, colour: "#fbf8f4", shade: "#e2dad6" },
    { name: FACE_MATERIALS.iris, colour: "#ffffff", shade: "#d9d9d9", texture: pictures.iris },
    { name: FACE_MATERIALS.lash, colour: p.lash, shade: p.lash },
    { name: FACE_MATERIALS.brow, colour: p.brow, shade: p.brow },
    { name: FACE_MATERIALS.mouth, colour: "#6e2b36", shade: "#5a222c" },
    { name: FACE_MATERIALS.teeth, colour: "#f7f4ee", shade: "#ddd5cf" },
    { name: FACE_MATERIALS.tongue, colour: "#d47480", shade: "#b45a66" },
    { name: HAIR_MATERIALS.hair, colour: "#ffffff", shade: "#a49ca4", texture: pictures.hair, doubleSided: true },
    { name: HAIR_MATERIALS.accent, colour: o.accent, shade: o.accent },
    { name: o.material, colour: "#ffffff", shade: "#b8b0b4", texture: pictures.outfit },
    { name: BODY_MATERIALS.bottoms, colour: o.bottom.colour, shade: o.bottom.colour },
    { name: BODY_MATERIALS.legwear, colour: o.legwear, shade: o.legwear },
    { name: BODY_MATERIALS.shoes, colour: o.shoes, shade: o.shoes },
  ];
  const plain = (name: string, colour: string | undefined) => {
    if (colour) specs.push({ name, colour, shade: colour });
  };
  plain(FACE_MATERIALS.glasses, persona.face.glasses);
  plain(BODY_MATERIALS.socks, o.socks?.colour);
  plain(BODY_MATERIALS.collar, o.collar);
  return specs;
}

export function buildAvatar(persona: Persona): Uint8Array {
  const frame = headFrame(persona);
  const eyes = eyeCentres(frame, persona.face);
  const skeleton = buildSkeleton(persona.body, eyes);

  const body = new MeshDraft("Body");
  new BodyBuilder(body, persona.body, persona.outfit).build();
  const face = new MeshDraft("Face", FACE_TARGETS);
  buildHeadSkin(face, frame, FACE_SKIN, jawMotion(persona.face));
  if (persona.face.ears) buildEars(face.part(BODY_MATERIALS.skin), frame);
  buildEyes((m) => face.part(m), frame, persona.face);
  buildMouth((m) => face.part(m), frame, persona.face);
  if (persona.face.glasses) buildGlasses(face.part(FACE_MATERIALS.glasses), frame, persona.face);
  const hair = new MeshDraft("Hair");
  buildHair((m) => hair.part(m), frame, persona.hair);

  const gltf = new GltfWriter();
  gltf.json.extensionsUsed.push("VRMC_vrm", "VRMC_materials_mtoon");
  const texture = (png: Uint8Array) => gltf.texture(gltf.image(png));
  const specs = materialSpecs(persona, {
    outfit: texture(encodePng(outfitPicture(persona.outfit))),
    face: texture(encodePng(facePicture(persona.palette, persona.face.masculine ? 0.22 : 0.42))),
    hair: texture(encodePng(hairPicture(persona.palette))),
    iris: texture(encodePng(irisPicture(persona.palette))),
  });
  // only the materials some primitive wears
  const worn = new Set([body, face, hair].flatMap((draft) => [...draft.parts.keys()]));
  const materialIndex = new Map<string, number>();
  for (const spec of specs.filter((s) => worn.has(s.name))) materialIndex.set(spec.name, gltf.json.materials.push(mtoonMaterial(spec)) - 1);
  const materialOf = (name: string) => {
    const index = materialIndex.get(name);
    if (index === undefined) throw new Error(`${persona.id}: no material ${name}`);
    return index;
  };

  // bones in hierarchy order under one root, translations relative to the
  // parent (rounded to a micrometre; the bind matrices use the same rounding)
  const root = gltf.node({ name: "Armature", children: [] });
  const boneNode = {} as Record<BoneName, number>;
  const world = {} as Record<BoneName, Vec3>;
  for (const bone of BONE_NAMES) {
    const parent = BONE_PARENTS[bone];
    const local = (parent ? sub(skeleton[bone], skeleton[parent]) : skeleton[bone]).map((x) => Math.round(x * 1e6) / 1e6) as Vec3;
    world[bone] = parent ? add(world[parent], local) : local;
    boneNode[bone] = gltf.node({ name: bone, translation: local });
    const parentNode = gltf.json.nodes[parent ? boneNode[parent] : root];
    ((parentNode.children ??= []) as number[]).push(boneNode[bone]);
  }
  const inverseBind = new Float32Array(BONE_NAMES.length * 16);
  BONE_NAMES.forEach((bone, i) => {
    const [x, y, z] = world[bone];
    inverseBind.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -x, -y, -z, 1], i * 16);
  });
  gltf.json.skins.push({ name: "Skeleton", joints: BONE_NAMES.map((b) => boneNode[b]), skeleton: boneNode.hips, inverseBindMatrices: gltf.accessor(inverseBind, "MAT4") });
  const jointOf = (bone: string) => {
    const index = BONE_NAMES.indexOf(bone as BoneName);
    if (index < 0) throw new Error(`${persona.id}: no bone ${bone}`);
    return index;
  };

  const meshNode = (draft: MeshDraft) => gltf.node({ name: draft.name, mesh: gltf.mesh(draft, materialOf, jointOf), skin: 0 });
  const meshNodes = { body: meshNode(body), face: meshNode(face), hair: meshNode(hair) };
  gltf.json.scenes.push({ name: persona.name, nodes: [root, meshNodes.body, meshNodes.face, meshNodes.hair] });
  gltf.json.extensions.VRMC_vrm = vrmExtension({ name: persona.name, bones: boneNode, head: skeleton.head, eyes, faceNode: meshNodes.face, meshNodes });
  return gltf.glb();
}
