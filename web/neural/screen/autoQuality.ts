// Automatic quality: more than 5 s of samples below 25 fps drop the stage
// to "low", checked once a second. It never climbs back by itself.

import type { Quality } from "../stage/renderer";

export const LOW_FPS = 25;
export const LOW_PERIOD_MS = 5000;
export const QUALITY_CHECK_MS = 1000;

export class AutoQuality {
  private lowSince: number | undefined;
  private value: Quality;

  constructor(input: Quality) {
    this.value = input;
  }

  get quality(): Quality {
    return this.value;
  }

  /** One check with the latest sample's frame rate (none when there is no sample). */
  check(now: number, fps: number | undefined): Quality {
    if (this.value !== "auto") return this.value;
    if (fps === undefined || fps >= LOW_FPS) {
      this.lowSince = undefined;
      return this.value;
    }
    this.lowSince ??= now;
    if (now - this.lowSince > LOW_PERIOD_MS) this.value = "low";
    return this.value;
  }
}
