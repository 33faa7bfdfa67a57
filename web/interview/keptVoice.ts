// The voice chosen in the voice bar, kept in the page's storage with the
// persona it was chosen for: a reload or a new start finds it, and choosing
// another persona takes that persona's suggested voice instead.
import { useEffect } from "react";
import { AVATAR_STORAGE_KEY } from "./session/session";
import { findPersona, type AvatarPersona } from "./avatar/personas";

export const VOICE_STORAGE_KEY = "iv_voice";

interface KeptVoice {
  avatar: string;
  voice: string;
}

function read(): KeptVoice | null {
  try {
    const kept: unknown = JSON.parse(localStorage.getItem(VOICE_STORAGE_KEY) ?? "null");
    if (typeof kept !== "object" || kept === null) return null;
    const { avatar, voice } = kept as Record<string, unknown>;
    return typeof avatar === "string" && typeof voice === "string" ? { avatar, voice } : null;
  } catch {
    return null;
  }
}

/** The voice chosen with `avatar` (null: the service's default), or undefined when none was. */
export function keptVoiceOf(avatar: string | null): string | null | undefined {
  const kept = read();
  if (!kept || kept.avatar !== (avatar ?? "")) return undefined;
  return kept.voice || null;
}

/** Keeps `voice` as the one chosen with `avatar`; none forgets the choice. */
export function keepVoice(avatar: string | null, voice: string | null | undefined): void {
  try {
    if (voice === undefined) localStorage.removeItem(VOICE_STORAGE_KEY);
    else localStorage.setItem(VOICE_STORAGE_KEY, JSON.stringify({ avatar: avatar ?? "", voice: voice ?? "" }));
  } catch {
    // the choice then lasts for this page only
  }
}

/**
 * The persona and the voice as the page chooses them: the persona is stored,
 * and the voice is the one kept with it, else its suggested voice. Choosing a
 * persona takes its suggested voice; choosing a voice keeps it with the persona.
 */
export function usePersonaVoice(
  avatarId: string | null,
  avatars: readonly AvatarPersona[],
  voiceId: string | null,
  setAvatarId: (id: string) => void,
  setVoiceId: (voice: string | null) => void,
): { choosePersona: (id: string) => void; chooseVoice: (voice: string | null) => void } {
  useEffect(() => {
    if (avatarId !== null) {
      try {
        localStorage.setItem(AVATAR_STORAGE_KEY, avatarId);
      } catch {
        // the choice then lasts for this page only
      }
    }
    const kept = keptVoiceOf(avatarId);
    if (kept !== undefined) return setVoiceId(kept);
    if (avatarId === null) return;
    const persona = findPersona(avatars, avatarId);
    if (persona?.suggestedVoice) setVoiceId(persona.suggestedVoice);
  }, [avatarId, avatars, setVoiceId]);

  const choosePersona = (id: string) => {
    const voice = findPersona(avatars, id)?.suggestedVoice || voiceId;
    keepVoice(id, voice);
    setVoiceId(voice);
    setAvatarId(id);
  };
  const chooseVoice = (voice: string | null) => {
    keepVoice(avatarId, voice);
    setVoiceId(voice);
  };
  return { choosePersona, chooseVoice };
}
