// The stage's logic without its markup: it chooses the renderer once (WebGL,
// else the 2D canvas, else the list), degrades when the WebGL context is
// lost and goes back to WebGL only once the browser restores it, feeds the
// current renderer its model, new pulses, selection, highlight and quality,
// and pauses it while the page is hidden or the window minimised.

import type { NeuralRenderModel } from "../model/renderModel";
import type { RegionKey } from "../../lib/neural-graph/vocabulary";
import { releaseContext, watchContextLoss } from "../../lib/render/contextLoss";
import { NeuralCanvasRenderer } from "../canvas/NeuralCanvasRenderer";
import { NeuralSceneRenderer, type SceneCallbacks } from "../scene/NeuralSceneRenderer";
import { DEBUG_EVENT, applyStressQuery, readDebugSettings, stressBanner } from "./debugSettings";
import {
  SEEN_LIMIT,
  type Motion,
  type NeuralPerfSample,
  type NeuralRenderer,
  type PickHandler,
  type PickKind,
  type Quality,
  type RendererStats,
  type SceneRendererApi,
  type StressOptions,
  type ViewKey,
} from "./renderer";
import { listen } from "./listen";
import { hasWebGL } from "./webglProbe";

export type StageMode = "webgl" | "canvas2d" | "list";

export const NOTICE_NO_WEBGL = "WebGL 不可用，已启用 2D 降级渲染（低功耗档视觉）";
export const NOTICE_CONTEXT_LOST = "WebGL 上下文丢失，已切换到 2D 降级渲染（功能完整保留）";
export const MINIMIZE_EVENT = "orvik:native-minimize";
export const REVOKE_EVENT = "neural-revoke-run";

/** How the stage makes its renderers; tests and the browser checks hand in their own. */
export interface StageFactories {
  hasWebGL(): boolean;
  createScene(host: HTMLElement, callbacks: SceneCallbacks): SceneRendererApi;
  createCanvas(host: HTMLElement, onPick: PickHandler): NeuralRenderer;
}

export const browserFactories: StageFactories = {
  hasWebGL: () => hasWebGL(),
  createScene: (host, callbacks) => new NeuralSceneRenderer(host, callbacks),
  createCanvas: (host, onPick) => new NeuralCanvasRenderer(host, onPick),
};

export interface StageInputs {
  model: NeuralRenderModel;
  selectedIds: readonly string[];
  regionFocus?: RegionKey | null;
  highlightIds?: readonly string[] | null;
  motion: Motion;
  quality: Quality;
}

export interface StageStatus {
  mode: StageMode;
  notice: string | null;
  banner: string;
}

export interface StageEvents {
  onPick(kind: PickKind, id: string): void;
  onPerf?(sample: NeuralPerfSample): void;
  onModeChange?(mode: StageMode): void;
  onStatus?(status: StageStatus): void;
}

const sameIds = (a: readonly string[] | null | undefined, b: readonly string[] | null | undefined) =>
  a === b || (!!a && !!b && a.length === b.length && a.every((id, i) => id === b[i]));

export function highlightOf(inputs: StageInputs): readonly string[] {
  if (inputs.highlightIds) return inputs.highlightIds;
  if (inputs.regionFocus) return inputs.model.nodes.filter((n) => n.region === inputs.regionFocus).map((n) => n.id);
  return [];
}

export class StageHost {
  private renderer: NeuralRenderer | undefined;
  /** The 3D renderer while it is the current one. */
  private scene: SceneRendererApi | undefined;
  /** Stops watching the 3D renderer's canvas: the current one's, or the lost one's for its restore. */
  private unwatchCanvas: () => void = () => {};
  private status: StageStatus = { mode: "webgl", notice: null, banner: "" };
  private fed: StageInputs | undefined;
  private seen = new Set<string>();
  private hidden = false;
  private minimized = false;
  private disposed = false;
  private unlisten: () => void = () => {};

  constructor(
    private readonly host: HTMLElement,
    private inputs: StageInputs,
    private readonly events: StageEvents,
    private readonly factories: StageFactories = browserFactories,
    private readonly win: Window = window,
  ) {}

  get mode(): StageMode {
    return this.status.mode;
  }

  /** Chooses the renderer, feeds it, and starts listening to the page. */
  mount(): void {
    this.choose();
    this.feed(this.inputs);
    const doc = this.win.document;
    this.hidden = doc.hidden;
    const fromDocument = listen(doc, [["visibilitychange", this.onVisibility]]);
    const fromWindow = listen(this.win, [
      [MINIMIZE_EVENT, this.onMinimize],
      [REVOKE_EVENT, this.onRevoke],
    ]);
    const fromChecks = __TEST_HOOKS__ ? listen(this.win, [[DEBUG_EVENT, this.onDebugChange]]) : undefined;
    this.unlisten = () => {
      fromDocument();
      fromWindow();
      fromChecks?.();
    };
    this.applyRunState();
    if (__TEST_HOOKS__) {
      this.applyDebug(false);
      applyStressQuery(this.win);
    }
  }

  update(inputs: StageInputs): void {
    this.inputs = inputs;
    if (!this.disposed) this.feed(inputs);
  }

  focusOn(nodeId: string): void {
    this.renderer?.focusOn(nodeId);
  }

  resetView(): void {
    this.renderer?.resetView();
  }

  setView(key: ViewKey): void {
    this.scene?.setView(key);
  }

  setAutoRotate(on: boolean): void {
    this.scene?.setAutoRotate(on);
  }

  setShellVisible(on: boolean): void {
    this.scene?.setShellVisible(on);
  }

  setDecorVisible(on: boolean): void {
    this.scene?.setDecorVisible(on);
  }

  stressStart(eventsPerSec: number, options?: StressOptions): void {
    this.scene?.stressStart(eventsPerSec, options);
  }

  stressStop(): void {
    this.scene?.stressStop();
  }

  getStats(): RendererStats {
    return this.renderer?.getStats() ?? { nodes: 0, edges: 0, livePulses: 0 };
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.unlisten();
    // before the scene gives its context back, which is no loss to recover from
    this.unwatchCanvas();
    this.scene = undefined;
    this.renderer?.dispose();
    this.renderer = undefined;
  }

  // ---- choosing, degrading and climbing back ----

  private choose(): void {
    const scene = this.factories.hasWebGL() ? this.buildScene() : undefined;
    if (!scene) return this.fallBack(NOTICE_NO_WEBGL);
    this.adopt(scene);
  }

  private buildScene(): SceneRendererApi | undefined {
    const callbacks = {
      onPick: (kind: PickKind, id: string) => this.events.onPick(kind, id),
      onPerf: (sample: NeuralPerfSample) => this.events.onPerf?.(sample),
    };
    return this.attempt(() => this.factories.createScene(this.host, callbacks));
  }

  private adopt(scene: SceneRendererApi): void {
    this.unwatchCanvas = watchContextLoss(scene.canvas, {
      lost: () => this.onContextLost(scene),
      restored: () => this.onContextRestored(scene),
    });
    this.scene = scene;
    this.settle(scene, "webgl", null);
  }

  private fallBack(notice: string): void {
    const canvas = this.attempt(() => this.factories.createCanvas(this.host, (kind, id) => this.events.onPick(kind, id)));
    this.settle(canvas, canvas ? "canvas2d" : "list", notice);
  }

  /** A renderer that cannot be built counts as unavailable. */
  private attempt<T>(build: () => T): T | undefined {
    try {
      return build();
    } catch {
      return undefined;
    }
  }

  private settle(renderer: NeuralRenderer | undefined, mode: StageMode, notice: string | null): void {
    this.renderer = renderer;
    renderer?.start();
    this.status = { mode, notice, banner: "" };
    this.events.onModeChange?.(mode);
    this.events.onStatus?.({ ...this.status });
  }

  /** The canvas stays watched: its context may be restored. */
  private onContextLost(lost: SceneRendererApi): void {
    if (this.scene !== lost || this.disposed) return;
    this.scene = undefined;
    lost.dispose();
    if (this.renderer !== lost) return;
    this.fallBack(NOTICE_CONTEXT_LOST);
    this.feedAfresh();
  }

  /**
   * The lost canvas has a context again: it is given back, and a new scene
   * with a context of its own takes over from the fallback renderer.
   */
  private onContextRestored(lost: SceneRendererApi): void {
    if (this.scene || this.disposed) return;
    this.unwatchCanvas();
    this.unwatchCanvas = () => {};
    releaseContext(lost.canvas);
    const scene = this.buildScene();
    if (!scene) return;
    this.renderer?.dispose();
    this.adopt(scene);
    this.feedAfresh();
    if (__TEST_HOOKS__) this.applyDebug(false);
  }

  /** The new renderer starts from what the one before showed; pulses already drawn stay drawn. */
  private feedAfresh(): void {
    const inputs = this.inputs;
    this.fed = undefined;
    this.renderer?.setModel(inputs.model);
    this.feedRest(inputs, undefined);
    this.fed = inputs;
    this.applyRunState();
  }

  // ---- feeding ----

  private feed(inputs: StageInputs): void {
    const before = this.fed;
    this.fed = inputs;
    const renderer = this.renderer;
    if (!renderer) return;
    if (before?.model !== inputs.model) {
      renderer.setModel(inputs.model);
      this.ingestNew(inputs.model);
    }
    this.feedRest(inputs, before);
  }

  private feedRest(inputs: StageInputs, before: StageInputs | undefined): void {
    const renderer = this.renderer;
    if (!renderer) return;
    if (!before || !sameIds(before.selectedIds, inputs.selectedIds)) renderer.setSelected(inputs.selectedIds);
    if (!before || before.model !== inputs.model || before.regionFocus !== inputs.regionFocus || !sameIds(before.highlightIds, inputs.highlightIds)) {
      renderer.setRegionHighlight(highlightOf(inputs));
    }
    if (!before || before.motion !== inputs.motion || before.quality !== inputs.quality) {
      renderer.setQuality({ motion: inputs.motion, quality: inputs.quality });
    }
  }

  /** Hands over the model's pulses not handed over before; none while drawing is paused. */
  private ingestNew(model: NeuralRenderModel): void {
    const fresh = model.pulses.filter((p) => !this.seen.has(p.eventId));
    for (const p of model.pulses) this.seen.add(p.eventId);
    if (this.seen.size > SEEN_LIMIT) this.seen = new Set(model.pulses.map((p) => p.eventId));
    // pulses that arrive while nothing is drawn are history by the time drawing resumes
    if (fresh.length > 0 && !this.paused()) this.renderer?.ingestPulses(fresh);
  }

  // ---- page events ----

  private paused(): boolean {
    return this.hidden || this.minimized;
  }

  private applyRunState(): void {
    if (this.paused()) this.renderer?.pause();
    else this.renderer?.resume();
  }

  private readonly onVisibility = () => {
    this.hidden = this.win.document.hidden;
    this.applyRunState();
  };

  private readonly onMinimize = (e: Event) => {
    const detail = (e as CustomEvent<{ minimized?: unknown } | null>).detail;
    this.minimized = detail?.minimized === true;
    this.applyRunState();
  };

  private readonly onRevoke = (e: Event) => {
    const runKey = (e as CustomEvent<{ runKey?: unknown } | null>).detail?.runKey;
    if (typeof runKey === "string" && runKey !== "") this.scene?.clearRunPulses(runKey);
  };

  private readonly onDebugChange = () => this.applyDebug(true);

  private applyDebug(changed: boolean): void {
    const scene = this.scene;
    if (!scene || this.disposed) return;
    const debug = readDebugSettings(this.win);
    if (debug.shell !== undefined && debug.shell !== null) scene.setShellVisible(debug.shell);
    if (debug.decor !== undefined && debug.decor !== null) scene.setDecorVisible(debug.decor);
    if (!changed) return;
    if (debug.quality) scene.setQuality({ motion: debug.motion ?? "full", quality: debug.quality });
    const stress = debug.stress;
    if (stress && stress.eventsPerSec > 0) {
      scene.stressStart(stress.eventsPerSec, stress);
      this.status = { ...this.status, banner: stressBanner(stress) };
    } else {
      scene.stressStop();
      this.status = { ...this.status, banner: "" };
    }
    this.events.onStatus?.({ ...this.status });
  }
}
