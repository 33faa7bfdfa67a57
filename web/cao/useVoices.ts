// The voices a member can be given: read once from the interview service;
// without an answer the choice offers none.
import { useEffect, useState } from "react";
import { ivListVoices, type RequestBridge } from "../lib/interview/routes";
import type { Voice } from "../lib/interview/types";

export function useVoices(bridge: RequestBridge, live: { readonly current: boolean }): Voice[] {
  const [voices, setVoices] = useState<Voice[]>([]);
  useEffect(() => {
    ivListVoices(bridge).then(
      (reply) => {
        if (live.current) setVoices(Array.isArray(reply?.voices) ? reply.voices : []);
      },
      () => undefined,
    );
  }, [bridge, live]);
  return voices;
}
