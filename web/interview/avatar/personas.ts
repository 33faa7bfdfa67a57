// The personas the interview's avatar can wear: the three built-in models and
// a user's own VRM files from the avatars-extra folder.
import type { ExtraAvatar } from "../../bridge/replies";
import { AVATAR_CREDIT } from "./credits";

export type Gender = "female" | "male" | "other";

export interface AvatarPersona {
  id: string;
  label: string;
  /** one line about the look and manner */
  style: string;
  gender: Gender;
  /** a voice id of the interview's voice service, or empty */
  suggestedVoice: string;
  /** model file name under /avatars/ (empty for a user's own model) */
  file: string;
  /** picture file name under /avatars/ */
  preview?: string;
  tier: "prototype" | "official";
  credit: string;
  /** a user's own model: the file's full path */
  absPath?: string;
}

export const BUILTIN_PERSONAS: readonly AvatarPersona[] = [
  {
    id: "velka",
    label: "Velka · 知性客服",
    style: "束发知性女声主客服，亲和专业",
    gender: "female",
    suggestedVoice: "zh_female_vv_uranus_bigtts",
    file: "velka.vrm",
    preview: "velka.png",
    tier: "official",
    credit: AVATAR_CREDIT,
  },
  {
    id: "tovan",
    label: "Tovan · 稳重顾问",
    style: "沉稳男声顾问形象，从容字斟句酌",
    gender: "male",
    suggestedVoice: "zh_male_wennuanahu_uranus_bigtts",
    file: "tovan.vrm",
    preview: "tovan.png",
    tier: "official",
    credit: AVATAR_CREDIT,
  },
  {
    id: "brisna",
    label: "Brisna · 活力助理",
    style: "年轻短发活力形象，轻松明快",
    gender: "female",
    suggestedVoice: "zh_female_vv_uranus_bigtts",
    file: "brisna.vrm",
    preview: "brisna.png",
    tier: "official",
    credit: AVATAR_CREDIT,
  },
];

/** The built-in personas; the page build generates a model for each (tools/avatars). */
export type BuiltinPersonaId = "velka" | "tovan" | "brisna";

/** The name each built-in persona goes by, in the page and in its model. */
export const BUILTIN_NAMES: Readonly<Record<BuiltinPersonaId, string>> = { velka: "Velka", tovan: "Tovan", brisna: "Brisna" };

/** The name of an assistant that is none of the built-in personas (a user's own model). */
export const DEFAULT_ASSISTANT_NAME = "Quenna";

/** The name the assistant introduces itself by. */
export function personaDisplayName(id?: string | null): string {
  return (id && Object.hasOwn(BUILTIN_NAMES, id) ? BUILTIN_NAMES[id as BuiltinPersonaId] : undefined) ?? DEFAULT_ASSISTANT_NAME;
}

export type Pronoun = "她" | "他";

/** Who the assistant is to the user: the name it goes by and the pronoun the page's words use for it. */
export interface Assistant {
  name: string;
  pronoun: Pronoun;
}

export function assistantOf(persona: AvatarPersona): Assistant {
  return { name: personaDisplayName(persona.id), pronoun: persona.gender === "male" ? "他" : "她" };
}

export function builtinPersona(id?: string | null): AvatarPersona {
  return BUILTIN_PERSONAS.find((p) => p.id === id) ?? BUILTIN_PERSONAS[0];
}

export function findPersona(list: readonly AvatarPersona[], id?: string | null): AvatarPersona {
  return list.find((p) => p.id === id) ?? list[0];
}

/** A user's own model as a persona. */
export function extraPersona(entry: ExtraAvatar): AvatarPersona {
  return {
    id: entry.id,
    label: entry.name,
    style: "自带模型（放入 avatars-extra 目录即用）",
    gender: "other",
    suggestedVoice: "",
    file: "",
    absPath: entry.path,
    tier: "official",
    credit: "自带模型（用户自备）",
  };
}

export function withExtraPersonas(extra: readonly ExtraAvatar[]): AvatarPersona[] {
  return [...BUILTIN_PERSONAS, ...extra.map(extraPersona)];
}

/** The built-in personas and the user's own models; only the built-in ones when the list cannot be read. */
export async function loadPersonas(bridge: { avatar_extra_list(): Promise<ExtraAvatar[]> }): Promise<AvatarPersona[]> {
  try {
    const extra = await bridge.avatar_extra_list();
    return withExtraPersonas(Array.isArray(extra) ? extra : []);
  } catch {
    return [...BUILTIN_PERSONAS];
  }
}
