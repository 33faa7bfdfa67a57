// The neural tab's state between its data procedure and the screen. Changes
// are announced at once; the view model is derived only when it is read, so
// a burst of frames costs one derivation per read, not one per frame.

import { toViewModel } from "../model/adapter";
import type { NeuralSnapshot, NeuralViewModel } from "../../lib/neural-graph/schema";
import { EvidenceIndex } from "./evidenceIndex";

export type LoadStatus = "empty" | "ok" | "offline" | "reconnecting" | "permission";
export type SubscriptionState = "off" | "connecting" | "open" | "reconnecting";
export type DataState = "none" | "syncing" | "live";

export interface TabFields {
  loadStatus: LoadStatus;
  message: string;
  /** What the live stream's notice says (a flood thinned); empty when none. */
  notice: string;
  subscription: SubscriptionState;
  dataState: DataState;
  selectedIds: readonly string[];
}

export interface NeuralTabState extends Readonly<TabFields> {
  /** The data mode of the run these fields come from; empty before the first run. */
  readonly mode: string;
  /** The view on screen: the demo source's, or the one derived from the backend's snapshot. */
  readonly view: NeuralViewModel | undefined;
  /** The backend snapshot the view was derived from (backend modes only). */
  readonly snapshot: NeuralSnapshot | undefined;
}

export class TabStore {
  readonly evidence = new EvidenceIndex();
  private fields: TabFields = { loadStatus: "empty", message: "", notice: "", subscription: "off", dataState: "none", selectedIds: [] };
  private mode = "";
  private snapshot: NeuralSnapshot | undefined;
  private demoView: NeuralViewModel | undefined;
  private view: NeuralViewModel | undefined;
  private viewStale = false;
  private state: NeuralTabState | undefined;
  private readonly listeners = new Set<() => void>();
  /** Within together(): the changes are told once, at its end. */
  private holding = false;
  private held = false;

  get current(): Readonly<TabFields> {
    return this.fields;
  }

  get backendSnapshot(): NeuralSnapshot | undefined {
    return this.snapshot;
  }

  patch(change: Partial<TabFields>): void {
    const keys = Object.keys(change) as (keyof TabFields)[];
    if (keys.every((k) => this.fields[k] === change[k])) return;
    this.fields = { ...this.fields, ...change };
    this.changed();
  }

  /** A run for `mode` takes the store over; what is on it now belongs to the run before. */
  beginRun(mode: string): void {
    if (mode === this.mode) return;
    this.mode = mode;
    this.changed();
  }

  setSnapshot(snapshot: NeuralSnapshot): void {
    if (snapshot === this.snapshot) return;
    this.snapshot = snapshot;
    this.demoView = undefined;
    this.viewStale = true;
    this.changed();
  }

  setDemoView(view: NeuralViewModel): void {
    this.snapshot = undefined;
    this.demoView = view;
    this.viewStale = true;
    this.changed();
  }

  clearView(): void {
    if (!this.snapshot && !this.demoView) return;
    this.snapshot = undefined;
    this.demoView = undefined;
    this.viewStale = true;
    this.changed();
  }

  deselect(id: string): void {
    if (this.fields.selectedIds.includes(id)) this.patch({ selectedIds: this.fields.selectedIds.filter((s) => s !== id) });
  }

  getState(): NeuralTabState {
    if (this.viewStale) {
      this.view = this.snapshot ? toViewModel(this.snapshot) : this.demoView;
      this.viewStale = false;
    }
    this.state ??= { ...this.fields, mode: this.mode, view: this.view, snapshot: this.snapshot };
    return this.state;
  }

  /**
   * Makes the changes `change` makes one change: a view told of each would
   * rebuild its model for every frame of a turn, though it draws only the last.
   */
  together(change: () => void): void {
    if (this.holding) return change();
    this.holding = true;
    try {
      change();
    } finally {
      this.holding = false;
      if (this.held) {
        this.held = false;
        this.changed();
      }
    }
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private changed(): void {
    this.state = undefined;
    if (this.holding) {
      this.held = true;
      return;
    }
    for (const listener of [...this.listeners]) listener();
  }
}
