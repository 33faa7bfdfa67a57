// The capability panel's sections: the one open (a chip opens it, again
// closes it), each loaded from the agent when opened, and why one failed.
import { useCallback, useState } from "react";
import { errorText } from "../bridge/errors";
import { okJson, type LocalAgentClient, type TokenSource } from "./client";
import { list, type Loaded, type Rec } from "./capsLoaded";
import { CAPS_SECTIONS, type CapsSection } from "./labels";

export interface CapsAgent {
  bridge: TokenSource;
  client: LocalAgentClient;
  live: { readonly current: boolean };
}

export function useCapsSections({ bridge, client, live }: CapsAgent, sidecarOk: boolean) {
  const [section, setSection] = useState<CapsSection | undefined>(undefined);
  const [loading, setLoading] = useState<CapsSection | undefined>(undefined);
  const [errors, setErrors] = useState<Partial<Record<CapsSection, string>>>({});
  const [loaded, setLoaded] = useState<Loaded>({});

  const load = useCallback(
    async (key: CapsSection) => {
      if (!sidecarOk) return;
      setLoading(key);
      setErrors((e) => ({ ...e, [key]: undefined }));
      try {
        const path = CAPS_SECTIONS.find((s) => s.key === key)?.path ?? "";
        const reply = (await okJson(await client.fetch(bridge, path))) as Rec;
        if (!live.current) return;
        setLoaded((l) => ({ ...l, [key]: key === "artifacts" || key === "replay" ? list(reply?.items) : reply }));
      } catch (err) {
        if (live.current) setErrors((e) => ({ ...e, [key]: errorText(err) }));
      } finally {
        if (live.current) setLoading(undefined);
      }
    },
    [bridge, client, live, sidecarOk],
  );

  const choose = (key: CapsSection) => {
    if (section === key) {
      setSection(undefined);
      return;
    }
    setSection(key);
    void load(key);
  };

  return { section, loading, errors, loaded, setLoaded, choose };
}
