import { useEffect, useState } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import { assistantOf, BUILTIN_PERSONAS, findPersona, loadPersonas, type Assistant, type AvatarPersona } from "./avatar/personas";
import { AVATAR_STORAGE_KEY } from "./session/session";

function readStoredAvatar(): string | null {
  try {
    return localStorage.getItem(AVATAR_STORAGE_KEY);
  } catch {
    return null;
  }
}

/** The avatars to choose from: the built-in ones, then with the extra ones the console has. */
function usePersonas(bridge: NativeBridge): AvatarPersona[] {
  const [avatars, setAvatars] = useState<AvatarPersona[]>([...BUILTIN_PERSONAS]);
  useEffect(() => {
    let live = true;
    void loadPersonas(bridge).then((list) => {
      if (live) setAvatars(list);
    });
    return () => {
      live = false;
    };
  }, [bridge]);
  return avatars;
}

export interface StagePersona {
  avatarId: string | null;
  setAvatarId(avatarId: string | null): void;
  avatars: AvatarPersona[];
  /** one persona names the assistant everywhere: the one on the stage */
  assistant: Assistant;
}

/** The persona on the stage, first the one last chosen, among the avatars to choose from. */
export function useStagePersona(bridge: NativeBridge): StagePersona {
  const [avatarId, setAvatarId] = useState<string | null>(readStoredAvatar);
  const avatars = usePersonas(bridge);
  return { avatarId, setAvatarId, avatars, assistant: assistantOf(findPersona(avatars, avatarId)) };
}
