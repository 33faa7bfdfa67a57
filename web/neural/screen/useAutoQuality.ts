// The stage's drawing quality as the screen hands it down: the input, or
// "low" once the stage has drawn below 25 fps for more than 5 s; "auto" on a
// software renderer is "low" from the start.

import { useEffect, useState } from "react";
import { drawingQuality } from "../../lib/render/drawingQuality";
import type { Quality } from "../stage/renderer";
import { AutoQuality, QUALITY_CHECK_MS } from "./autoQuality";

export function useAutoQuality(input: Quality, latestFps: () => number | undefined): Quality {
  const chosen = input === "auto" && drawingQuality().tier === "software" ? "low" : input;
  const [quality, setQuality] = useState(chosen);
  useEffect(() => {
    setQuality(chosen);
    if (chosen !== "auto") return undefined;
    const auto = new AutoQuality(chosen);
    const timer = setInterval(() => {
      if (auto.check(Date.now(), latestFps()) === "auto") return;
      setQuality(auto.quality);
      clearInterval(timer);
    }, QUALITY_CHECK_MS);
    return () => clearInterval(timer);
  }, [chosen, latestFps]);
  return quality;
}
