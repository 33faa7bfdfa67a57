// The HUD's tick: every 1.4 s the counter its show figures move by, and a
// new event line from a random node of the latest snapshot.
import { useEffect, useRef, useState } from "react";
import type { WarSnapshot } from "../modes";
import { HUD_TICK_MS, hudEvent, pushEvent, type HudEvent } from "./model";
import { WAR_EVENT_VERBS } from "./texts";

const pick = <T>(list: readonly T[]) => list[Math.floor(Math.random() * list.length)];

function randomEvent(snapshot: WarSnapshot): HudEvent | undefined {
  if (snapshot.nodes.length === 0) return undefined;
  return hudEvent(pick(snapshot.nodes), pick(WAR_EVENT_VERBS), new Date());
}

/** The tick counter k and the event lines, newest first; the first line comes with the first snapshot. */
export function useHudTick(data: WarSnapshot): { k: number; events: HudEvent[] } {
  const [k, setK] = useState(0);
  const [events, setEvents] = useState<HudEvent[]>(() => {
    const first = randomEvent(data);
    return first ? [first] : [];
  });
  const latest = useRef(data);
  latest.current = data;

  useEffect(() => {
    const timer = setInterval(() => {
      setK((n) => n + 1);
      const event = randomEvent(latest.current);
      if (event) setEvents((list) => pushEvent(list, event));
    }, HUD_TICK_MS);
    return () => clearInterval(timer);
  }, []);

  return { k, events };
}
