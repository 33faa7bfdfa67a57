import { useEffect, useState } from "react";
import type { NativeBridge } from "../../bridge/nativeBridge";
import { loadDesktopEvents, type FeedLoad } from "./feed";

/** The feed, loaded once when the hosting view mounts and again when its bridge changes. */
export function useDesktopEvents(bridge: Pick<NativeBridge, "desktop_events_stream">): FeedLoad {
  const [feed, setFeed] = useState<FeedLoad>({ events: [], error: "" });
  useEffect(() => {
    let live = true;
    void loadDesktopEvents(bridge).then((loaded) => {
      if (live) setFeed(loaded);
    });
    return () => {
      live = false;
    };
  }, [bridge]);
  return feed;
}
