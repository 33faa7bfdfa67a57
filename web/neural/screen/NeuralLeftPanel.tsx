// The left panel: the graph's nodes by region (at most six each) and the
// team — people, the commander, agents, verifiers and teams.

import { memo, useState, type KeyboardEvent } from "react";
import type { NeuralRenderModel, RenderNode } from "../model/renderModel";
import { KIND_LABELS, REGIONS } from "../../lib/neural-graph/vocabulary";
import { StateBadge } from "../StateBadge";
import { HEAT_REGION_ORDER } from "./heatmapGrid";

const REGION_ROWS = 6;
const TEAM_KINDS: readonly string[] = ["human", "commander", "agent", "verifier", "team"];

interface LeftPanelProps {
  model: NeuralRenderModel;
  onPick: (kind: "node", id: string) => void;
  onEvidence: (evidenceId: string) => void;
}

function RegionList({ model, onPick }: LeftPanelProps) {
  return (
    <div className="orvn-region-list">
      {HEAT_REGION_ORDER.map((key) => {
        const region = REGIONS[key];
        const nodes = model.nodes.filter((n) => n.region === key);
        const active = model.regionStats[key]?.active ?? 0;
        return (
          <section key={key} className="orvn-region">
            <div className="orvn-region-head">
              <span className="orvn-region-dot" style={{ background: region.css, color: region.css }} aria-hidden="true" />
              <span className="orvn-region-name">{region.label}</span>
              <span className="orvn-region-count">{nodes.length} 项资产</span>
              {active > 0 && <span className="orvn-region-active">活跃 {active}</span>}
            </div>
            {nodes.slice(0, REGION_ROWS).map((n) => (
              <button key={n.id} type="button" className="orvn-node-row" title={`${n.label}｜${KIND_LABELS[n.kind]}｜${n.state}`} onClick={() => onPick("node", n.id)}>
                <span className="orvn-node-row-label">{n.label}</span>
                <StateBadge state={n.state} />
              </button>
            ))}
            {nodes.length > REGION_ROWS && <div className="orvn-node-more">另有 {nodes.length - REGION_ROWS} 项，点击场景或在搜索中查看</div>}
            {nodes.length === 0 && <div className="orvn-node-empty">未接入 · 数据来源未知</div>}
          </section>
        );
      })}
    </div>
  );
}

function TeamRow({ node, onPick, onEvidence }: { node: RenderNode } & Omit<LeftPanelProps, "model">) {
  const pick = () => onPick("node", node.id);
  const onKey = (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget || (e.key !== "Enter" && e.key !== " ")) return;
    e.preventDefault();
    pick();
  };
  return (
    <div className="orvn-node-row orvn-team-row" role="button" tabIndex={0} onClick={pick} onKeyDown={onKey}>
      <span className="orvn-node-kind">{KIND_LABELS[node.kind]}</span>
      <span className="orvn-node-row-label">{node.label}</span>
      <StateBadge state={node.state} />
      {node.evidence && (
        <button
          type="button"
          className="orvn-ev-btn"
          title={`查看证据：${node.evidence.label ?? node.evidence.id}`}
          onClick={(e) => {
            e.stopPropagation();
            onEvidence(node.evidence!.id);
          }}
        >
          证据
        </button>
      )}
    </div>
  );
}

export const NeuralLeftPanel = memo(function NeuralLeftPanel(props: LeftPanelProps) {
  const [tab, setTab] = useState<"regions" | "team">("regions");
  const team = props.model.nodes.filter((n) => TEAM_KINDS.includes(n.kind));
  const tabButton = (key: "regions" | "team", label: string) => (
    <button type="button" role="tab" className={tab === key ? "orvn-tab on" : "orvn-tab"} aria-selected={tab === key} onClick={() => setTab(key)}>
      {label}
    </button>
  );
  return (
    <aside className="orvn-panel orvn-left" aria-label="能力脑区与团队编队">
      <div className="orvn-tabs" role="tablist">
        {tabButton("regions", "能力脑区")}
        {tabButton("team", "团队编队")}
      </div>
      {tab === "regions" ? (
        <RegionList {...props} />
      ) : (
        <div className="orvn-team-list">
          {team.map((n) => (
            <TeamRow key={n.id} node={n} onPick={props.onPick} onEvidence={props.onEvidence} />
          ))}
          {team.length === 0 && <div className="orvn-node-empty">当前项目无编队成员</div>}
        </div>
      )}
    </aside>
  );
});
