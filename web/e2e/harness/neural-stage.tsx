// The neural stage on its own over demo data, for the browser checks and the
// benchmark. Query: `data=palette` (five nodes of five regions, for pixel and
// pick checks), `bare` (no controls over the stage), `force=canvas2d|list`
// (skip the richer renderers), `motion`, and the stage's own `stress`,
// `benchNodes`, `benchEdges`.

import { useEffect, useRef, useState } from "react";
import { createRoot } from "react-dom/client";
import "../../styles/app.css";
import "../../neural/neural.css";
import { toSnapshot } from "../../neural/model/adapter";
import { nodeColor } from "../../neural/model/layout";
import { normalizeSnapshot } from "../../neural/model/normalize";
import { SNAPSHOT_SCHEMA } from "../../lib/neural-graph/schema";
import type { NeuralRenderModel } from "../../neural/model/renderModel";
import { createNeuralSource } from "../../lib/neural-graph/sources";
import type { RegionKey } from "../../lib/neural-graph/vocabulary";
import { NeuralLegendHelp } from "../../neural/controls/NeuralLegendHelp";
import { NeuralRegionLegend } from "../../neural/controls/NeuralRegionLegend";
import { NeuralViewBar } from "../../neural/controls/NeuralViewBar";
import { storePerfSample } from "../../neural/stage/debugSettings";
import { NeuralStage, type NeuralStageHandle } from "../../neural/stage/NeuralStage";
import type { Motion, PickKind } from "../../neural/stage/renderer";
import { browserFactories, type StageFactories, type StageMode } from "../../neural/stage/stageHost";

const query = new URLSearchParams(location.search);
const motion = (query.get("motion") ?? "full") as Motion;

const PALETTE = [
  { id: "knowledge:palette", kind: "knowledge" },
  { id: "experience:palette", kind: "experience" },
  { id: "skill:palette", kind: "skill" },
  { id: "plugin:palette", kind: "plugin" },
  { id: "agent:palette", kind: "agent" },
];

function paletteModel(): NeuralRenderModel {
  return normalizeSnapshot({
    schemaVersion: SNAPSHOT_SCHEMA,
    mode: "live",
    freshness: "live",
    nodes: PALETTE.map((n) => ({ ...n, label: n.kind, state: "running", freshness: "live" })),
    edges: [],
    pulses: [],
  });
}

function factories(): StageFactories {
  const force = query.get("force");
  if (force === "canvas2d") return { ...browserFactories, hasWebGL: () => false };
  if (force === "list")
    return {
      hasWebGL: () => false,
      createScene: browserFactories.createScene,
      createCanvas: () => {
        throw new Error("Canvas2D 不可用");
      },
    };
  return browserFactories;
}

interface Harness {
  picks: { kind: PickKind; id: string }[];
  modes: StageMode[];
  mounted: boolean;
  /** Node ids with their colours as 0..255 triples. */
  colours: { id: string; rgb: number[] }[];
  mount(): void;
  unmount(): void;
  stats(): unknown;
}

declare global {
  interface Window {
    __stageHarness: Harness;
  }
}

const harness: Harness = {
  picks: [],
  modes: [],
  mounted: true,
  colours: PALETTE.map((n) => ({ id: n.id, rgb: nodeColor(n.kind, n.id).map((c) => Math.round(c * 255)) })),
  mount: () => undefined,
  unmount: () => undefined,
  stats: () => undefined,
};
window.__stageHarness = harness;

function useDemoModel(): NeuralRenderModel {
  const [model, setModel] = useState<NeuralRenderModel>(() => (query.get("data") === "palette" ? paletteModel() : normalizeSnapshot({})));
  useEffect(() => {
    if (query.get("data") === "palette") return;
    const source = createNeuralSource("mock");
    source.start({ onSnapshot: (view) => setModel(normalizeSnapshot(toSnapshot(view))), onError: () => undefined });
    return () => source.stop();
  }, []);
  return model;
}

function StageView() {
  const model = useDemoModel();
  const stage = useRef<NeuralStageHandle>(null);
  const [selected, setSelected] = useState<string[]>([]);
  const [region, setRegion] = useState<RegionKey | null>(null);
  const [autoRotate, setAutoRotate] = useState(false);
  harness.stats = () => stage.current?.getStats();
  return (
    <div className="orvn-center" style={{ position: "relative", height: "100%" }}>
      <NeuralStage
        ref={stage}
        model={model}
        selectedIds={selected}
        regionFocus={region}
        motion={motion}
        quality="auto"
        factories={factories()}
        onPick={(kind, id) => {
          harness.picks.push({ kind, id });
          setSelected([id]);
        }}
        onModeChange={(mode) => harness.modes.push(mode)}
        onPerf={(sample) => storePerfSample(sample)}
        onClearRegion={() => setRegion(null)}
      />
      {model.nodes.length > 0 && !query.has("bare") && (
        <>
          <NeuralViewBar
            onView={(key) => stage.current?.setView(key)}
            onReset={() => stage.current?.resetView()}
            autoRotate={autoRotate}
            onToggleAutoRotate={() => {
              stage.current?.setAutoRotate(!autoRotate);
              setAutoRotate(!autoRotate);
            }}
          />
          <NeuralRegionLegend model={model} regionFocus={region} onRegionFocus={setRegion} />
          <div style={{ position: "absolute", right: 12, bottom: 46 }}>
            <NeuralLegendHelp />
          </div>
        </>
      )}
    </div>
  );
}

function App() {
  const [mounted, setMounted] = useState(true);
  harness.mount = () => setMounted(true);
  harness.unmount = () => setMounted(false);
  harness.mounted = mounted;
  return (
    <div className="orvik-neural" style={{ gridTemplateRows: "1fr", height: "100vh" }}>
      {mounted && <StageView />}
    </div>
  );
}

createRoot(document.getElementById("root")!).render(<App />);
