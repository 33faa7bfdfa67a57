// The body of the neural view: the top bar, the data-quality warning, the
// two panels around the stage with its controls, the aggregation note, the
// detail drawer, the performance line and, at the bottom, the command dock.

import { memo, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { aggregatePulses } from "../model/aggregate";
import { normalizeSnapshot } from "../model/normalize";
import type { NeuralSnapshot } from "../../lib/neural-graph/schema";
import type { NeuralRenderModel } from "../model/renderModel";
import type { RegionKey } from "../../lib/neural-graph/vocabulary";
import { drawingQuality } from "../../lib/render/drawingQuality";
import { NeuralCommandDock } from "../container/NeuralCommandDock";
import { NeuralViewContext, type NeuralViewControls } from "../container/viewContext";
import { NeuralLegendHelp } from "../controls/NeuralLegendHelp";
import { PopoverRail, PopoverRailContext } from "../controls/stagePopovers";
import { NeuralRegionLegend } from "../controls/NeuralRegionLegend";
import { NeuralViewBar } from "../controls/NeuralViewBar";
import { storePerfSample } from "../stage/debugSettings";
import { NeuralStage, type NeuralStageHandle } from "../stage/NeuralStage";
import type { Motion, NeuralPerfSample, PickKind, Quality, ViewKey } from "../stage/renderer";
import type { StageMode } from "../stage/stageHost";
import { AggregateNote } from "./AggregateNote";
import { AutoQuality, QUALITY_CHECK_MS } from "./autoQuality";
import { FreshnessBadge, MetricStrip, ModeBanner } from "./badges";
import { NeuralDetailDrawer } from "./NeuralDetailDrawer";
import { NeuralLeftPanel } from "./NeuralLeftPanel";
import { NeuralRightPanel } from "./NeuralRightPanel";
import { useReducedMotion } from "./useReducedMotion";

export interface NeuralScreenProps extends NeuralViewControls {
  model: NeuralSnapshot;
  /** A full-width line under the title and metrics (the container's core strip). */
  topLine?: ReactNode;
  /** A card under the left panel (the container's verdicts and autonomy evidence). */
  sideCard?: ReactNode;
  /** Laid over the stage in its popover rail (the container's plan preview and its status). */
  stageOverlay?: ReactNode;
}

const AGGREGATE_GROUPS = 3;

/**
 * The quality input, or "low" once the stage has drawn below 25 fps for more than 5 s; "auto"
 * on a software renderer is "low" from the start.
 */
function useAutoQuality(input: Quality, latestFps: () => number | undefined): Quality {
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

export function warningText(model: NeuralRenderModel): string | undefined {
  const { warnings, dropped } = model;
  if (warnings.length === 0 && dropped.nodes + dropped.edges + dropped.pulses === 0) return undefined;
  const more = warnings.length > 2 ? ` 等 ${warnings.length} 条` : "";
  return `数据质量提示：${warnings.slice(0, 2).join("；")}${more}（已剔除：节点 ${dropped.nodes}·边 ${dropped.edges}·无效脉冲 ${dropped.pulses}）`;
}

const FALLBACK_TEXT: Readonly<Record<StageMode, string>> = { webgl: "", canvas2d: "2D 渲染", list: "列表模式" };

interface ScreenTopProps {
  render: NeuralRenderModel;
  workspaceId: string;
  stageMode: StageMode;
  topLine: ReactNode;
}

function ScreenTop({ render, workspaceId, stageMode, topLine }: ScreenTopProps) {
  const showFreshness = render.mode === "live" || render.freshness !== "live";
  return (
    <header className="orvn-top">
      <div className="orvn-brand">
        <h1>Tessarin中枢 · 神经星环</h1>
        <ModeBanner mode={render.mode} workspaceId={workspaceId} />
        {showFreshness ? (
          <FreshnessBadge freshness={render.freshness} />
        ) : (
          <span className="orvn-badge orvn-demo-stream" role="status">
            <span aria-hidden="true">◈</span> 演示流运行中（连接状态仅在实时模式呈现）
          </span>
        )}
        {stageMode !== "webgl" && (
          <span className="orvn-badge orvn-fallback" data-testid="fallback-badge">
            已降级：{FALLBACK_TEXT[stageMode]}
          </span>
        )}
      </div>
      <MetricStrip metrics={render.metrics} />
      {topLine}
    </header>
  );
}

export const NeuralScreen = memo(function NeuralScreen(props: NeuralScreenProps) {
  const { model, selectedIds, onSelect } = props;
  const { data } = useContext(NeuralViewContext);
  const render = useMemo(() => normalizeSnapshot(model), [model]);
  const stage = useRef<NeuralStageHandle>(null);
  const [regionFocus, setRegionFocus] = useState<RegionKey | null>(null);
  const [stageMode, setStageMode] = useState<StageMode>("webgl");
  const [perf, setPerf] = useState<NeuralPerfSample | undefined>(undefined);
  const perfRef = useRef<NeuralPerfSample | undefined>(undefined);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [lastPick, setLastPick] = useState<{ kind: PickKind; id: string } | undefined>(undefined);
  const [autoRotate, setAutoRotate] = useState(false);
  const [riskFilter, setRiskFilter] = useState(false);
  const [expanded, setExpanded] = useState<string | undefined>(undefined);
  const reducedMotion = useReducedMotion();
  const [popovers] = useState(() => new PopoverRail());
  const rail = useCallback(
    (el: HTMLDivElement | null) => {
      popovers.element = el;
    },
    [popovers],
  );
  const slot = useCallback(
    (el: HTMLDivElement | null) => {
      popovers.slot = el;
    },
    [popovers],
  );
  useEffect(() => popovers.watch(), [popovers]);

  // a second the stage drew slowly on purpose says nothing of how fast it can draw
  const latestFps = useCallback(() => (perfRef.current?.paced ? undefined : perfRef.current?.fps), []);
  const quality = useAutoQuality(props.quality, latestFps);
  const motion: Motion = reducedMotion && props.motion === "full" ? "reduced" : props.motion;
  const highlightIds = useMemo(() => (riskFilter && data ? data.nodes.filter((n) => n.risk === "high").map((n) => n.id) : null), [riskFilter, data]);
  const groups = useMemo(
    () =>
      aggregatePulses(render.pulses)
        .filter((g) => g.aggregateCount >= 2)
        .slice(0, AGGREGATE_GROUPS),
    [render],
  );

  const pick = useCallback(
    (kind: PickKind, id: string) => {
      setLastPick({ kind, id });
      onSelect(kind, id);
      setDrawerOpen(true);
    },
    [onSelect],
  );
  const focusNode = useCallback(
    (id: string) => {
      onSelect("node", id);
      stage.current?.setAutoRotate(false);
      setAutoRotate(false);
      stage.current?.focusOn(id);
    },
    [onSelect],
  );
  const onPerf = useCallback((sample: NeuralPerfSample) => {
    perfRef.current = sample;
    setPerf(sample);
    storePerfSample(sample);
  }, []);
  const clearRegion = useCallback(() => setRegionFocus(null), []);
  const view = (key: ViewKey) => {
    stage.current?.setView(key);
    stage.current?.setAutoRotate(false);
    setAutoRotate(false);
  };

  useEffect(() => {
    if (selectedIds.length > 0) setDrawerOpen(true);
  }, [selectedIds]);

  // Escape lets go of one thing at a time: the popover opened last, the region focus, then the drawer.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      if (popovers.escape()) return;
      if (regionFocus) setRegionFocus(null);
      else setDrawerOpen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [regionFocus, popovers]);

  const warning = warningText(render);
  const drawerIds = selectedIds.length > 0 ? selectedIds : lastPick ? [lastPick.id] : [];
  const hasNodes = render.nodes.length > 0;

  const screen = (
    <div className={`orvik-neural orvn-root orvn-motion-${motion} orvn-quality-${quality}`} data-testid="neural-view" data-mode={render.mode} data-freshness={render.freshness}>
      <ScreenTop render={render} workspaceId={model.workspaceId} stageMode={stageMode} topLine={props.topLine} />
      {warning && (
        <div className="orvn-warnings" role="alert" data-testid="data-warnings">
          <span aria-hidden="true">⚠</span> {warning}
        </div>
      )}
      <div className="orvn-body">
        <div className="orvn-side">
          <NeuralLeftPanel model={render} onPick={pick} onEvidence={props.onEvidence} />
          {props.sideCard}
        </div>
        <div className="orvn-center">
          <NeuralStage
            ref={stage}
            model={render}
            selectedIds={selectedIds}
            regionFocus={regionFocus}
            highlightIds={highlightIds}
            motion={motion}
            quality={quality}
            onPick={pick}
            onModeChange={setStageMode}
            onPerf={onPerf}
            onClearRegion={clearRegion}
            factories={props.stageFactories}
          />
          {hasNodes && (
            <>
              <NeuralViewBar
                onView={view}
                onReset={() => stage.current?.resetView()}
                autoRotate={autoRotate}
                onToggleAutoRotate={() => {
                  stage.current?.setAutoRotate(!autoRotate);
                  setAutoRotate(!autoRotate);
                }}
              />
              <NeuralRegionLegend model={render} regionFocus={regionFocus} onRegionFocus={setRegionFocus} />
              {data && (
                <div className="orvn-filterbar" role="toolbar" aria-label="过滤">
                  <button
                    type="button"
                    className={riskFilter ? "on" : undefined}
                    aria-pressed={riskFilter}
                    title="仅高亮高风险节点（V2 风险字段）"
                    data-testid="risk-filter"
                    onClick={() => setRiskFilter(!riskFilter)}
                  >
                    ⚠ 仅高风险
                  </button>
                  <NeuralLegendHelp />
                </div>
              )}
            </>
          )}
          {groups.length > 0 && (
            <AggregateNote groups={groups} expanded={expanded} belowTag={regionFocus !== null} onToggle={(key) => setExpanded(expanded === key ? undefined : key)} />
          )}
          <div className="orvn-popovers" data-layer="overlay" ref={rail}>
            {props.stageOverlay}
            <div className="orvn-popover-slot" ref={slot} />
            {drawerOpen && (
              <NeuralDetailDrawer
                model={render}
                view={data}
                selectedIds={drawerIds}
                onPick={pick}
                onEvidence={props.onEvidence}
                onFocus={focusNode}
                onClose={() => setDrawerOpen(false)}
              />
            )}
          </div>
          {perf && (
            <div className="orvn-perf" data-testid="perf-hud" title="渲染性能采样（每秒）">
              {perf.fps} FPS · {perf.drawCalls} draw · {perf.triangles} tri
            </div>
          )}
        </div>
        <NeuralRightPanel model={render} onEvidence={props.onEvidence} />
      </div>
      <NeuralCommandDock model={model} onCommandIntent={props.onCommandIntent} />
    </div>
  );
  return <PopoverRailContext.Provider value={popovers}>{screen}</PopoverRailContext.Provider>;
});
