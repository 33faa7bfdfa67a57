// Details of the selected node or edge: identity, region, state, freshness,
// evidence, the view model's semantics, its relations, and an edge's latest
// pulses.

import { useRef } from "react";
import type { NeuralViewModel } from "../../lib/neural-graph/schema";
import type { NeuralRenderModel, RenderEdge, RenderNode } from "../model/renderModel";
import { useStagePopover } from "../controls/stagePopovers";
import { KIND_LABELS, PULSE_KIND_LABELS, REGIONS, RELATION_LABELS } from "../../lib/neural-graph/vocabulary";
import { StateBadge } from "../StateBadge";
import { FreshnessBadge } from "./badges";
import { clockText, dateTimeText } from "./timeText";

export const SEMANTIC_KIND_LABELS: Readonly<Record<string, string>> = {
  commander: "Tessarin核",
  human: "人类监督",
  agent: "Agent",
  verifier: "独立验收",
  task: "任务",
  incident: "事件",
  knowledge: "知识库",
  experience: "经验库",
  skill: "技能",
  plugin: "插件",
  component: "组件",
  tool: "执行工具",
  device: "设备",
  team: "团队",
  model: "模型",
  security: "验证与安全",
};

const RISK_TEXT: Readonly<Record<string, string>> = { low: "低风险", medium: "中风险", high: "高风险" };
const SOURCE_TEXT: Readonly<Record<string, string>> = { synthetic: "合成演示", recorded: "历史录制" };
const RELATIONS = 12;
const RECENT_PULSES = 6;

interface DrawerProps {
  model: NeuralRenderModel;
  view: NeuralViewModel | undefined;
  selectedIds: readonly string[];
  onPick: (kind: "node" | "edge", id: string) => void;
  onEvidence: (evidenceId: string) => void;
  onFocus: (nodeId: string) => void;
  onClose: () => void;
}

function EvidenceButton({ evidence, onEvidence, none }: { evidence: RenderNode["evidence"]; onEvidence: (id: string) => void; none: string }) {
  if (!evidence) return <>{none}</>;
  return (
    <button type="button" className="orvn-ev-btn" onClick={() => onEvidence(evidence.id)}>
      {evidence.label ?? evidence.id}
    </button>
  );
}

function NodeSemantics({ node }: { node: NeuralViewModel["nodes"][number] }) {
  const confidence = node.prov.confidence === null ? "未知" : String(node.prov.confidence);
  return (
    <>
      <dl className="orvn-drawer-grid">
        <dt>语义类型</dt>
        <dd>{SEMANTIC_KIND_LABELS[node.kind] ?? node.kind}</dd>
        <dt>风险等级</dt>
        <dd>{RISK_TEXT[node.risk] ?? "风险未知"}</dd>
        <dt>观测时间</dt>
        <dd>{node.prov.observedAt ?? "未知"}</dd>
        <dt>数据来源</dt>
        <dd>
          {SOURCE_TEXT[node.prov.source] ?? "服务端"}（置信 {confidence}）
        </dd>
      </dl>
      {node.evidenceChain && node.evidenceChain.length > 0 && (
        <section className="orvn-drawer-related">
          <h4>证据链</h4>
          {node.evidenceChain.map((e) => (
            <div key={`${e.ref}|${e.at}`} className="orvn-rel-row">
              <span>{e.label}</span>
              <span className="orvn-rel-time">{dateTimeText(e.at)}</span>
            </div>
          ))}
        </section>
      )}
      {node.timeline && node.timeline.length > 0 && (
        <section className="orvn-drawer-related">
          <h4>时间线</h4>
          {node.timeline.map((t, i) => (
            <div key={i} className={`orvn-log orvn-log-${t.level}`}>
              <span className="orvn-log-glyph" aria-hidden="true">
                {t.level === "error" ? "✕" : t.level === "warning" ? "⚠" : "›"}
              </span>
              <span>{t.label}</span>
              <span className="orvn-rel-time">{dateTimeText(t.at)}</span>
            </div>
          ))}
        </section>
      )}
    </>
  );
}

function NodeDetails({ node, ...props }: DrawerProps & { node: RenderNode }) {
  const labelOf = (id: string) => props.model.nodes.find((n) => n.id === id)?.label ?? id;
  const touching = props.model.edges.filter((e) => e.source === node.id || e.target === node.id);
  const semantic = props.view?.nodes.find((n) => n.id === node.id);
  const region = REGIONS[node.region];
  return (
    <>
      <div className="orvn-drawer-title" title={node.label}>
        {node.label}
      </div>
      <dl className="orvn-drawer-grid">
        <dt>节点 ID</dt>
        <dd className="orvn-mono">{node.id}</dd>
        <dt>所属脑区</dt>
        <dd>
          <span className="orvn-region-dot" style={{ background: region.css, color: region.css }} aria-hidden="true" /> {region.label}
        </dd>
        <dt>状态</dt>
        <dd>
          <StateBadge state={node.state} />
        </dd>
        <dt>数据新鲜度</dt>
        <dd>
          <FreshnessBadge freshness={node.freshness} />
        </dd>
        <dt>所属项目</dt>
        <dd>{node.projectId ?? "跨项目/未指定"}</dd>
        <dt>产物版本</dt>
        <dd>{node.artifactVersion === null ? "未登记" : <span className="orvn-mono">{node.artifactVersion}</span>}</dd>
        <dt>证据</dt>
        <dd>
          <EvidenceButton evidence={node.evidence} onEvidence={props.onEvidence} none="无" />
        </dd>
      </dl>
      {semantic && <NodeSemantics node={semantic} />}
      <div className="orvn-drawer-actions">
        <button type="button" onClick={() => props.onFocus(node.id)}>
          聚焦此节点
        </button>
      </div>
      <section className="orvn-drawer-related">
        <h4>相关关系（{touching.length}）</h4>
        {touching.length === 0 && <div className="orvn-empty">无登记关系</div>}
        {touching.slice(0, RELATIONS).map((e) => {
          const outgoing = e.source === node.id;
          const other = outgoing ? e.target : e.source;
          return (
            <button key={e.id} type="button" className="orvn-rel-row" onClick={() => props.onPick("edge", e.id)}>
              {outgoing ? "→" : "←"} {RELATION_LABELS[e.kind]} <span className="orvn-rel-other">{labelOf(other)}</span>
            </button>
          );
        })}
      </section>
    </>
  );
}

function EdgeDetails({ edge, ...props }: DrawerProps & { edge: RenderEdge }) {
  const labelOf = (id: string) => props.model.nodes.find((n) => n.id === id)?.label ?? id;
  const pulses = props.model.pulses
    .filter((p) => p.edgeId === edge.id)
    .slice(-RECENT_PULSES)
    .reverse();
  return (
    <>
      <div className="orvn-drawer-title" title={`${labelOf(edge.source)} → ${labelOf(edge.target)}`}>
        {labelOf(edge.source)} → {labelOf(edge.target)}
      </div>
      <dl className="orvn-drawer-grid">
        <dt>关系类型</dt>
        <dd>{RELATION_LABELS[edge.kind]}</dd>
        <dt>边 ID</dt>
        <dd className="orvn-mono">{edge.id}</dd>
        <dt>证据</dt>
        <dd>
          <EvidenceButton evidence={edge.evidence} onEvidence={props.onEvidence} none="无（结构关系，无事件）" />
        </dd>
      </dl>
      <section className="orvn-drawer-related">
        <h4>最近事件（{pulses.length}）</h4>
        {pulses.length === 0 && <div className="orvn-empty">该边近期无事件（无事件不产生业务闪电）</div>}
        {pulses.map((p) => (
          <div key={p.eventId} className="orvn-rel-row">
            <span className={`orvn-pulse-kind pk-${p.kind}`}>{PULSE_KIND_LABELS[p.kind]}</span>
            <span className="orvn-mono">{p.eventId}</span>
            <span className="orvn-rel-time">{clockText(p.occurredAt)}</span>
          </div>
        ))}
      </section>
    </>
  );
}

export function NeuralDetailDrawer(props: DrawerProps) {
  const root = useRef<HTMLDivElement>(null);
  useStagePopover("panel", root, props.onClose);
  const id = props.selectedIds[0];
  const node = id === undefined ? undefined : props.model.nodes.find((n) => n.id === id);
  const edge = node || id === undefined ? undefined : props.model.edges.find((e) => e.id === id);
  if (!node && !edge) return null;
  return (
    <div className="orvn-drawer" data-testid="detail-drawer" role="dialog" aria-label="选择详情" ref={root}>
      <div className="orvn-drawer-head">
        <h3>{node ? KIND_LABELS[node.kind] : `关系 · ${RELATION_LABELS[edge!.kind]}`}</h3>
        <button type="button" className="orvn-drawer-close" aria-label="关闭详情" onClick={props.onClose}>
          ✕
        </button>
      </div>
      {node ? <NodeDetails {...props} node={node} /> : <EdgeDetails {...props} edge={edge!} />}
    </div>
  );
}
