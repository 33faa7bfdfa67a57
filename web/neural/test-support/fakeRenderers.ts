// Renderers that record what the stage asks of them, and factories that
// make them (or fail to), for the stage's own tests.

import type { NeuralRenderModel, RenderPulse } from "../model/renderModel";
import type { SceneCallbacks } from "../scene/NeuralSceneRenderer";
import type { NeuralRenderer, QualitySettings, SceneRendererApi, SceneStats, StressOptions } from "../stage/renderer";
import type { StageFactories } from "../stage/stageHost";

export class RecordingRenderer implements NeuralRenderer {
  readonly canvas = document.createElement("canvas");
  calls: string[] = [];
  model: NeuralRenderModel | undefined;
  ingested: string[] = [];
  selected: readonly string[] = [];
  highlight: readonly string[] = [];
  quality: QualitySettings | undefined;
  running = false;
  disposed = false;

  constructor(
    readonly kind: "scene" | "canvas",
    host: HTMLElement,
  ) {
    host.appendChild(this.canvas);
  }

  setModel(model: NeuralRenderModel) {
    this.calls.push("setModel");
    this.model = model;
  }
  ingestPulses(pulses: readonly RenderPulse[]) {
    this.ingested.push(...pulses.map((p) => p.eventId));
  }
  setSelected(ids: readonly string[]) {
    this.calls.push("setSelected");
    this.selected = ids;
  }
  setRegionHighlight(ids: readonly string[]) {
    this.calls.push("setRegionHighlight");
    this.highlight = ids;
  }
  setQuality(settings: QualitySettings) {
    this.calls.push(`setQuality:${settings.motion}/${settings.quality}`);
    this.quality = settings;
  }
  focusOn(id: string) {
    this.calls.push(`focusOn:${id}`);
  }
  resetView() {
    this.calls.push("resetView");
  }
  start() {
    this.running = true;
  }
  pause() {
    this.running = false;
  }
  resume() {
    this.running = true;
  }
  dispose() {
    this.calls.push("dispose");
    this.disposed = true;
    this.running = false;
    this.canvas.remove();
  }
  getStats() {
    return { nodes: this.model?.nodes.length ?? 0, edges: this.model?.edges.length ?? 0, livePulses: 0 };
  }
}

export class RecordingScene extends RecordingRenderer implements SceneRendererApi {
  stress: { eventsPerSec: number; options?: StressOptions } | undefined;
  shell: boolean | undefined;
  decor: boolean | undefined;
  cleared: string[] = [];

  constructor(
    host: HTMLElement,
    readonly callbacks: SceneCallbacks,
  ) {
    super("scene", host);
  }

  override getStats(): SceneStats {
    return {
      ...super.getStats(),
      seenEvents: 0,
      stressRate: this.stress?.eventsPerSec ?? 0,
      consumed: 0,
      droppedUnresolved: 0,
      stressInjected: 0,
      queueHighWater: 0,
      renderFrames: 0,
    };
  }
  setView(key: string) {
    this.calls.push(`setView:${key}`);
  }
  setAutoRotate(on: boolean) {
    this.calls.push(`setAutoRotate:${on}`);
  }
  setShellVisible(on: boolean) {
    this.shell = on;
  }
  setDecorVisible(on: boolean) {
    this.decor = on;
  }
  clearRunPulses(runKey: string) {
    this.cleared.push(runKey);
  }
  stressStart(eventsPerSec: number, options?: StressOptions) {
    this.stress = { eventsPerSec, options };
  }
  stressStop() {
    this.stress = undefined;
  }
}

export interface Made {
  scenes: RecordingScene[];
  canvases: RecordingRenderer[];
  factories: StageFactories;
  /** Renderers made and not yet disposed. */
  live(): number;
}

/** Factories whose WebGL probe, scene and canvas each work or fail as told. */
export function recordingFactories({ webgl = true, scene = true, canvas = true } = {}): Made {
  const scenes: RecordingScene[] = [];
  const canvases: RecordingRenderer[] = [];
  return {
    scenes,
    canvases,
    live: () => [...scenes, ...canvases].filter((r) => !r.disposed).length,
    factories: {
      hasWebGL: () => webgl,
      createScene: (host, callbacks) => {
        if (!scene) throw new Error("Error creating WebGL context.");
        const made = new RecordingScene(host, callbacks);
        scenes.push(made);
        return made;
      },
      createCanvas: (host) => {
        if (!canvas) throw new Error("Canvas2D 不可用");
        const made = new RecordingRenderer("canvas", host);
        canvases.push(made);
        return made;
      },
    },
  };
}
