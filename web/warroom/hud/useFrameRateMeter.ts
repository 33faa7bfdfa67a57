// The HUD's frame-rate figure: a meter that only counts frames, at the rates
// the room draws at, and none while the room is empty.
import { useEffect, useRef } from "react";
import { drawingQuality } from "../../lib/render/drawingQuality";
import { FULL_RATES, startFrameLoop, type FrameLoop } from "../../lib/render/frameLoop";
import { WAR_3D_MODES, type WarRoomModeKey } from "../modes";
import { FrameRateMeter } from "./model";

/** The meter; its rate is read as the HUD renders on its tick. */
export function useFrameRateMeter(mode: WarRoomModeKey, empty: boolean): FrameRateMeter {
  const meter = useRef(new FrameRateMeter());
  const meterLoop = useRef<FrameLoop | undefined>(undefined);

  // the meter counts at the rates the room draws at (a 3D mode's may be a software renderer's):
  // faster, it would wake the page for frames the room does not draw, and count them
  const rates = WAR_3D_MODES.has(mode) ? drawingQuality().tourRates : FULL_RATES;
  useEffect(() => {
    meter.current.restart();
    const loop = startFrameLoop(
      (now) => meter.current.frame(now),
      () => meter.current.restart(),
      "animating",
      rates,
    );
    meterLoop.current = loop;
    return () => loop.stop();
  }, [rates]);

  // an empty room draws none, so neither does the meter
  useEffect(() => {
    meterLoop.current?.setDemand(empty ? "still" : "animating");
  }, [empty, rates]);

  return meter.current;
}
