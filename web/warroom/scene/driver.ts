// One frame of a mode: re-sync its node objects when the ids or states of the
// stored snapshot changed, then animate.
import type { WarSnapshot } from "../modes";
import { snapshotSignature } from "./layout";
import type { WarRoomSceneMode } from "./mode";

export class ModeDriver {
  private snapshot: WarSnapshot | undefined;
  private synced: string | undefined;

  constructor(readonly mode: WarRoomSceneMode) {}

  setData(snapshot: WarSnapshot): void {
    this.snapshot = snapshot;
  }

  frame(time: number, dt: number): void {
    if (this.snapshot) {
      const signature = snapshotSignature(this.snapshot);
      if (signature !== this.synced) {
        this.mode.sync(this.snapshot);
        this.synced = signature;
      }
    }
    this.mode.tick(time, dt);
  }
}
