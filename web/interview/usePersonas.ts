import { useEffect, useState } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import { BUILTIN_PERSONAS, loadPersonas, type AvatarPersona } from "./avatar/personas";

/** The avatars to choose from: the built-in ones, then with the extra ones the console has. */
export function usePersonas(bridge: NativeBridge): AvatarPersona[] {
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
