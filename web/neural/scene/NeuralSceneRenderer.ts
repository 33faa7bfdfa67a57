// The neural graph in WebGL: two hemisphere shells, the decorative field, the
// business nodes, edges and pulses, each layer in buffers of fixed capacity.
// Only live data (or data of unknown freshness) animates.

import { Group, Raycaster, Scene, Vector2, WebGLRenderer, type Material, type Mesh, type PerspectiveCamera, type Sprite } from "three";
import { edgeCurve, hashId, type Point3 } from "../model/layout";
import { envelopeRunKey, isObject, isText } from "../../lib/neural-graph/schema";
import type { NeuralRenderModel, RenderPulse } from "../model/renderModel";
import { pulseHue, type PulseKind } from "../../lib/neural-graph/vocabulary";
import {
  EDGE_CAPACITY,
  NODE_CAPACITY,
  type NeuralPerfSample,
  type PickHandler,
  type PickKind,
  type QualitySettings,
  type SceneRendererApi,
  type SceneStats,
  type StressOptions,
  type ViewKey,
} from "../stage/renderer";
import { CanvasMount } from "../stage/canvasMount";
import { drawingPixelRatio, drawingQuality } from "../../lib/render/drawingQuality";
import { FrameLoop, type FrameDemand } from "../../lib/render/frameLoop";
import { SeenIds } from "../stage/seenIds";
import { CameraRig } from "./cameraRig";
import { DecorLayer } from "./decorLayer";
import { ARC_SEGMENTS, EdgeLines } from "./edgeLines";
import { CORE_SCALE, RipplePool, coreGlow } from "./glowSprites";
import { NodeCloud } from "./nodeCloud";
import { PulseLayer, pulseDuration } from "./pulseLayer";
import { hemisphereShells } from "./shells";
import { StressFeeder, stressTopology, syntheticGraph } from "./stress";

/** The part of three's WebGL renderer used here; tests hand in a stand-in. */
export interface GLRenderer {
  readonly domElement: HTMLCanvasElement;
  readonly info: { render: { frame: number; calls: number; triangles: number } };
  setClearColor(color: number, alpha: number): void;
  setPixelRatio(ratio: number): void;
  setSize(width: number, height: number, updateStyle: boolean): void;
  render(scene: Scene, camera: PerspectiveCamera): void;
  getContext(): { isContextLost(): boolean };
  forceContextLoss(): void;
  dispose(): void;
}

export interface SceneCallbacks {
  onPick: PickHandler;
  onPerf?: (sample: NeuralPerfSample) => void;
}

export interface SceneOptions {
  createRenderer?: () => GLRenderer;
}

const defaultRenderer = (): GLRenderer => new WebGLRenderer({ antialias: drawingQuality().antialias, alpha: true, powerPreference: "high-performance" });

const CLICK_PIXELS = 6;
// the field's dimming eases by 6 % a frame; closer than this to its goal it is done
const DIM_SETTLED = 0.002;
const CLICK_MS = 600;

interface EdgeEntry {
  slot: number;
  source: number;
  target: number;
}

interface SpawnExtra {
  v3Kind?: string;
  reversed: boolean;
  runKey?: string;
}

const devicePixelRatioCapped = () => drawingPixelRatio();

export class NeuralSceneRenderer implements SceneRendererApi {
  readonly canvas: HTMLCanvasElement;
  private readonly gl: GLRenderer;
  private readonly scene = new Scene();
  private rig!: CameraRig;
  private shells!: Group;
  private readonly decorSlot = new Group();
  private decor: DecorLayer | undefined;
  private core!: Sprite;
  private ripples!: RipplePool;
  private nodes!: NodeCloud;
  private readonly edges = new EdgeLines();
  private pulses!: PulseLayer;
  private readonly raycaster = new Raycaster();
  private readonly mount: CanvasMount;

  private model: NeuralRenderModel | undefined;
  private nodeSlots = new Map<string, number>();
  private nodeIds: string[] = [];
  private edgeIds: string[] = [];
  private arcs = new Map<string, Float32Array>();
  private edgeIndex = new Map<string, EdgeEntry>();
  private readonly seen = new SeenIds();
  private consumed = 0;
  private droppedUnresolved = 0;
  private renderFrames = 0;
  private selected = new Set<string>();
  private highlight = new Set<string>();
  private settings: QualitySettings = { motion: "full", quality: "auto" };
  private decorVisible = true;
  private decorDim = 1;

  private readonly stress = new StressFeeder();
  private synthetic = false;
  private savedModel: NeuralRenderModel | undefined;

  // on the clock pulses are stamped with outside frames, not the frame's own time;
  // the scene draws on change, and keeps drawing only while something moves
  private readonly loop = new FrameLoop(() => this.renderFrame(performance.now()), undefined, "still", drawingQuality().rates);
  private clockStart = performance.now();
  private lastFrame: number | undefined;
  private frameTimes: number[] = [];
  private paced = false;
  private lastSample = performance.now();
  private pointerDown: { x: number; y: number; t: number } | undefined;

  constructor(
    private readonly host: HTMLElement,
    private readonly callbacks: SceneCallbacks,
    options: SceneOptions = {},
  ) {
    this.gl = (options.createRenderer ?? defaultRenderer)();
    this.gl.setClearColor(0x04060e, 1);
    this.gl.setPixelRatio(devicePixelRatioCapped());
    this.canvas = this.gl.domElement;
    this.mount = new CanvasMount(host, this.canvas, this.loop);
    try {
      this.build();
    } catch (err) {
      // a half-built scene must not keep its context: the stage falls back to 2D
      this.mount.release(() => this.releaseContext());
      throw err;
    }
  }

  private build(): void {
    const ratio = devicePixelRatioCapped();
    // built before the canvas joins the page (see CameraRig)
    this.rig = new CameraRig(this.canvas, () => this.loop.request());

    this.shells = hemisphereShells();
    this.core = coreGlow();
    const sprites = new Group();
    this.ripples = new RipplePool(sprites);
    this.nodes = new NodeCloud(ratio);
    this.pulses = new PulseLayer(ratio);
    this.scene.add(this.shells, this.decorSlot, this.core, sprites, this.nodes.points, this.edges.lines, this.pulses.points);
    this.rebuildDecor();
    this.mount.attach(
      [
        ["pointerdown", this.onPointerDown],
        ["pointerup", this.onPointerUp],
        ["dblclick", this.onDoubleClick],
        ["keydown", this.onKeyDown],
      ],
      () => this.resize(),
    );
    this.resize();
  }

  // ---- the renderer contract ----

  setModel(model: NeuralRenderModel): void {
    if (this.mount.released || this.synthetic) return;
    this.applyModel(model);
    this.loop.request();
  }

  ingestPulses(pulses: readonly RenderPulse[], now = performance.now()): void {
    if (this.mount.released || !this.pulsesAllowed()) return;
    for (const pulse of pulses) {
      if (!this.seen.admit(pulse.eventId)) continue;
      if (!pulse.edgeId || !this.arcs.has(pulse.edgeId)) {
        this.droppedUnresolved += 1;
        continue;
      }
      this.consumed += 1;
      this.spawn(pulse.edgeId, pulse.kind, now, {
        v3Kind: isObject(pulse.envelope) && isText(pulse.envelope.kind) ? pulse.envelope.kind : undefined,
        reversed: pulse.reversed === true,
        runKey: envelopeRunKey(pulse.envelope),
      });
    }
  }

  setSelected(ids: readonly string[]): void {
    this.selected = new Set(ids);
    this.recolour();
    this.loop.request();
  }

  setRegionHighlight(ids: readonly string[]): void {
    this.highlight = new Set(ids);
    this.recolour();
    this.loop.request();
  }

  setQuality(settings: QualitySettings): void {
    if (this.mount.released) return;
    this.settings = { ...settings };
    const ratio = settings.quality === "low" ? 1 : devicePixelRatioCapped();
    this.gl.setPixelRatio(ratio);
    this.nodes.setPixelRatio(ratio);
    this.pulses.setPixelRatio(ratio);
    this.rebuildDecor();
    if (settings.motion === "off") this.pulses.clear();
    this.loop.request();
  }

  focusOn(nodeId: string): void {
    const slot = this.nodeSlots.get(nodeId);
    if (this.mount.released || slot === undefined) return;
    this.rig.focusOn(this.nodes.slotPosition(slot));
    this.loop.request();
  }

  resetView(): void {
    this.setView("reset");
  }

  start(): void {
    if (this.loop.isRunning || this.mount.released) return;
    this.clockStart = performance.now();
    this.lastFrame = undefined;
    this.loop.start();
  }

  pause(): void {
    this.loop.stop();
    // the first frame after a pause must not make up for the time away
    this.lastFrame = undefined;
  }

  resume(): void {
    if (!this.mount.released) this.loop.start();
  }

  dispose(): void {
    this.mount.release(() => {
      this.rig.dispose();
      this.decor?.dispose();
      this.decor = undefined;
      this.ripples.texture.dispose();
      this.core.material.map?.dispose();
      this.scene.traverse((object) => {
        const mesh = object as Partial<Mesh>;
        // also the one geometry all sprites share: the renderer hangs a listener on it
        // that would otherwise keep the whole renderer, context and canvas alive
        mesh.geometry?.dispose();
        const material = mesh.material as Material | Material[] | undefined;
        for (const m of Array.isArray(material) ? material : material ? [material] : []) m.dispose();
      });
      this.scene.clear();
      this.releaseContext();
      this.nodeSlots = new Map();
      this.nodeIds = [];
      this.edgeIds = [];
      this.arcs = new Map();
      this.edgeIndex = new Map();
      this.pulses.clear();
      this.seen.clear();
      this.model = undefined;
      this.savedModel = undefined;
    });
  }

  private releaseContext(): void {
    this.gl.dispose();
    if (!this.gl.getContext().isContextLost()) this.gl.forceContextLoss();
  }

  getStats(): SceneStats {
    return {
      nodes: this.nodes.count,
      edges: this.edges.count,
      livePulses: this.pulses.count,
      seenEvents: this.seen.size,
      stressRate: this.stress.rate,
      consumed: this.consumed,
      droppedUnresolved: this.droppedUnresolved,
      stressInjected: this.stress.injected,
      queueHighWater: this.pulses.highWater,
      renderFrames: this.renderFrames,
    };
  }

  // ---- 3D only ----

  setView(key: ViewKey | string): void {
    if (this.mount.released) return;
    this.rig.setView(key);
    this.loop.request();
  }

  setAutoRotate(on: boolean): void {
    this.rig.setAutoRotate(on);
    this.loop.request();
  }

  setShellVisible(on: boolean): void {
    this.shells.visible = on;
    this.loop.request();
  }

  setDecorVisible(on: boolean): void {
    this.decorVisible = on;
    this.decor?.setVisible(on);
    this.loop.request();
  }

  clearRunPulses(runKey: string): void {
    if (this.mount.released) return;
    this.pulses.clearRun(runKey);
    this.loop.request();
  }

  stressStart(eventsPerSec: number, options: StressOptions = {}): void {
    if (this.mount.released) return;
    this.stressStop();
    const topology = stressTopology(options);
    if (topology) {
      this.savedModel = this.model;
      this.synthetic = true;
      this.applyModel(syntheticGraph(topology.nodes, topology.edges));
    }
    this.stress.start(
      eventsPerSec,
      this.edgeIds.filter((id) => this.arcs.has(id)),
    );
    this.loop.request();
  }

  stressStop(): void {
    this.stress.stop();
    this.loop.request();
    if (!this.synthetic) return;
    this.synthetic = false;
    const saved = this.savedModel;
    this.savedModel = undefined;
    this.applyModel(saved);
  }

  /** Where the camera is and looks, for inspection. */
  cameraPlace(): { position: Point3; target: Point3 } {
    return this.rig.place();
  }

  /** What lies under a point of the page, as a click there would report it. */
  pickAt(clientX: number, clientY: number): { kind: PickKind; id: string } | undefined {
    const rect = this.canvas.getBoundingClientRect();
    if (rect.width <= 0 || rect.height <= 0) return undefined;
    const ndc = new Vector2(((clientX - rect.left) / rect.width) * 2 - 1, -((clientY - rect.top) / rect.height) * 2 + 1);
    const camera = this.rig.camera;
    camera.updateMatrixWorld();
    this.raycaster.params.Points.threshold = 5;
    this.raycaster.params.Line.threshold = 3.5;
    this.raycaster.setFromCamera(ndc, camera);
    // the node whose centre is closest to the ray, not the one closest to the eye: a
    // near node's generous hit radius must not swallow a click on the node beside it
    let node: { index: number; off: number } | undefined;
    for (const hit of this.raycaster.intersectObject(this.nodes.points, false)) {
      const index = hit.index ?? Infinity;
      const off = hit.distanceToRay ?? 0;
      if (index < this.nodes.count && (!node || off < node.off)) node = { index, off };
    }
    if (node) return { kind: "node", id: this.nodeIds[node.index] };
    const edge = this.raycaster.intersectObject(this.edges.lines, false)[0];
    if (edge?.index === undefined) return undefined;
    const id = this.edgeIds[EdgeLines.slotOfVertex(edge.index)];
    return id === undefined ? undefined : { kind: "edge", id };
  }

  // ---- internals ----

  private pulsesAllowed(): boolean {
    return !this.model || this.model.freshness === "live" || this.model.freshness === "unknown";
  }

  private applyModel(model: NeuralRenderModel | undefined): void {
    this.model = model;
    const nodes = model?.nodes ?? [];
    const edges = model?.edges ?? [];
    if (nodes.length > NODE_CAPACITY) console.warn(`[neural] 节点数 ${nodes.length} 超过渲染上限 ${NODE_CAPACITY}`);
    if (edges.length > EDGE_CAPACITY) console.warn(`[neural] 边数 ${edges.length} 超过渲染上限 ${EDGE_CAPACITY}`);
    const drawn = this.nodes.write(nodes);
    this.nodeSlots = new Map();
    this.nodeIds = [];
    for (let k = 0; k < drawn; k++) {
      this.nodeSlots.set(nodes[k].id, k);
      this.nodeIds.push(nodes[k].id);
    }
    // arcs may end at nodes beyond the drawn ones
    const placeOf = new Map(nodes.map((n) => [n.id, [n.pos.x, n.pos.y, n.pos.z] as Point3]));
    const taken = edges.slice(0, EDGE_CAPACITY);
    const degenerate = new Float32Array(3 * (ARC_SEGMENTS + 1));
    this.arcs = new Map();
    this.edgeIndex = new Map();
    this.edgeIds = taken.map((e) => e.id);
    const arcList = taken.map((e, slot) => {
      const a = placeOf.get(e.source);
      const b = placeOf.get(e.target);
      if (!a || !b) return degenerate;
      const arc = edgeCurve(a, b, ARC_SEGMENTS, hashId(e.id));
      this.arcs.set(e.id, arc);
      this.edgeIndex.set(e.id, { slot, source: this.nodeSlots.get(e.source) ?? -1, target: this.nodeSlots.get(e.target) ?? -1 });
      return arc;
    });
    this.edges.write(arcList);
    if (!this.pulsesAllowed()) this.pulses.clear();
    this.recolour();
  }

  private recolour(): void {
    if (this.mount.released) return;
    const any = this.selected.size > 0 || this.highlight.size > 0;
    const lit = (id: string) => this.selected.has(id) || this.highlight.has(id);
    this.nodes.setSelection((slot) => lit(this.nodeIds[slot]), any);
    const edges = this.model?.edges ?? [];
    for (let slot = 0; slot < this.edges.count; slot++) {
      const e = edges[slot];
      this.edges.setHighlighted(slot, any && (this.selected.has(e.id) || lit(e.source) || lit(e.target)));
    }
  }

  private spawn(edgeId: string, kind: string, now: number, extra: SpawnExtra): void {
    const entry = this.edgeIndex.get(edgeId);
    // with motion off nothing moves: no travel, no ripple, no flash, and nothing to draw
    if (!entry || this.settings.motion === "off") return;
    this.loop.request();
    this.edges.activate(entry.slot);
    this.pulses.spawn({ edgeId, kind, startTime: now, durationMs: pulseDuration(this.arcs.get(edgeId)), ...extra });
    const origin = extra.reversed ? entry.target : entry.source;
    if (origin < 0) return;
    this.nodes.addGlow(origin, 1.25, 1.5);
    this.ripples.start(this.nodes.slotPosition(origin), pulseHue(null, kind), now);
  }

  private rebuildDecor(): void {
    const wanted = this.settings.quality !== "low" && drawingQuality().decorativeField;
    const fieldRatio = devicePixelRatioCapped();
    if (this.decor && (!wanted || this.decor.pixelRatio !== fieldRatio)) {
      this.decor.dispose();
      this.decor = undefined;
    }
    if (!wanted || this.decor) return;
    this.decor = new DecorLayer(fieldRatio);
    this.decorSlot.add(...this.decor.objects);
    this.decor.setVisible(this.decorVisible);
  }

  private resize(): void {
    const width = this.host.clientWidth || 1;
    const height = this.host.clientHeight || 1;
    this.gl.setSize(width, height, false);
    this.rig.setAspect(width / height);
    this.loop.request();
  }

  private renderFrame(now: number): void {
    // fading goes by the clock, as it did frame by frame at 60 a second, however seldom frames come
    let steps = 1;
    if (this.lastFrame !== undefined) {
      const dt = Math.min(0.25, (now - this.lastFrame) / 1000);
      this.stress.feed(dt, (edgeId: string, kind: PulseKind) => this.spawn(edgeId, kind, now, { reversed: false }));
      steps = dt * 60;
    }
    this.lastFrame = now;
    const cameraMoved = this.rig.update();
    const motion = this.settings.motion;
    const t = (now - this.clockStart) / 1000;
    if (motion === "full") this.core.scale.setScalar(CORE_SCALE * (1 + 0.06 * Math.sin(1.1 * t)));
    const dimGoal = this.pulses.count > 0 ? 0.45 : 1;
    this.decorDim = motion === "off" ? dimGoal : dimGoal + (this.decorDim - dimGoal) * 0.94 ** steps;
    this.decor?.drive(motion === "full" ? t : 0, this.decorDim);
    this.nodes.decayGlow(motion === "off", steps);
    if (motion === "full") {
      this.pulses.frame(
        now,
        (id) => this.arcs.get(id),
        (pulse, fade) => {
          const entry = this.edgeIndex.get(pulse.edgeId);
          if (entry) this.nodes.addGlow(pulse.reversed ? entry.source : entry.target, 0.62 * fade, 1.6);
        },
      );
    } else {
      this.pulses.clear();
    }
    this.ripples.frame(now);
    // with motion off nothing fades: lit edges go back to rest at once
    this.edges.decay(motion === "off" ? Infinity : steps);
    this.nodes.flush();
    this.edges.flush();
    this.gl.render(this.scene, this.rig.camera);
    this.renderFrames += 1;
    this.samplePerf(now);
    this.loop.setDemand(this.demand(cameraMoved));
  }

  /**
   * What the next frames are for: a moving camera and anything in flight or
   * fading animate (in low quality, the low-power tier, what is in flight and
   * fading moves at the ambient rate: a renderer too slow for smooth motion
   * would otherwise draw flat out and take the whole machine), live data in
   * full motion only breathes (the core and the field, slowly), and otherwise
   * the picture stands until something changes.
   */
  private demand(cameraMoved: boolean): FrameDemand {
    if (cameraMoved || this.stress.rate > 0) return "animating";
    const settling = Math.abs((this.pulses.count > 0 ? 0.45 : 1) - this.decorDim) > DIM_SETTLED;
    if (this.pulses.count > 0 || this.ripples.visibleCount > 0 || this.nodes.glowing || this.edges.activeCount > 0 || settling)
      return this.settings.quality === "low" ? "ambient" : "animating";
    return this.settings.motion === "full" && this.nodes.count > 0 && this.pulsesAllowed() ? "ambient" : "still";
  }

  private samplePerf(now: number): void {
    const onPerf = this.callbacks.onPerf;
    if (!onPerf) return;
    this.frameTimes.push(now);
    this.paced ||= this.loop.demand !== "animating";
    if (now - this.lastSample < 1000) return;
    const fps = this.frameTimes.filter((t) => now - t <= 1000).length;
    const paced = this.paced;
    this.frameTimes = [];
    this.paced = false;
    this.lastSample = now;
    const { frame, calls, triangles } = this.gl.info.render;
    const stats = this.getStats();
    onPerf({
      fps,
      drawCalls: calls,
      triangles,
      renderFrame: frame,
      livePulses: stats.livePulses,
      seenEvents: stats.seenEvents,
      consumed: stats.consumed,
      droppedUnresolved: stats.droppedUnresolved,
      stressInjected: stats.stressInjected,
      queueHighWater: stats.queueHighWater,
      paced,
      at: Date.now(),
    });
  }

  private readonly onPointerDown = (e: PointerEvent) => {
    this.pointerDown = { x: e.clientX, y: e.clientY, t: performance.now() };
  };

  private readonly onPointerUp = (e: PointerEvent) => {
    const down = this.pointerDown;
    this.pointerDown = undefined;
    if (!down || Math.hypot(e.clientX - down.x, e.clientY - down.y) >= CLICK_PIXELS || performance.now() - down.t >= CLICK_MS) return;
    const hit = this.pickAt(e.clientX, e.clientY);
    if (hit) this.callbacks.onPick(hit.kind, hit.id);
  };

  private readonly onDoubleClick = (e: MouseEvent) => {
    const hit = this.pickAt(e.clientX, e.clientY);
    if (hit?.kind !== "node") return;
    this.callbacks.onPick(hit.kind, hit.id);
    this.focusOn(hit.id);
  };

  private readonly onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "+" || e.key === "=") this.rig.zoomBy(1.2);
    else if (e.key === "-") this.rig.zoomBy(1 / 1.2);
    else return;
    this.loop.request();
  };
}
