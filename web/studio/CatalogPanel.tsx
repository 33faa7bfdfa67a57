// The catalog on the studio's left: a search, a kind filter and a high-risk
// switch over the list of bricks; a brick chosen here is the one the graph
// and the card show.
import { useState } from "react";
import type { CapabilityCatalog } from "../lib/capabilities/capabilityTypes";
import { BRICK_KIND_LABELS, labelOf } from "./labels";

const EVIDENCE_WORD: Readonly<Record<string, string>> = { verified: "已验证", unverified: "未验证" };
const EVIDENCE_MARK: Readonly<Record<string, string>> = { verified: "✓", unverified: "？" };

interface CatalogPanelProps {
  catalog: CapabilityCatalog;
  selectedId: string;
  onSelect: (id: string) => void;
}

export function CatalogPanel({ catalog, selectedId, onSelect }: CatalogPanelProps) {
  const [search, setSearch] = useState("");
  const [kind, setKind] = useState("all");
  const [risk, setRisk] = useState<"all" | "high">("all");
  const listed = catalog.bricks.filter(
    (b) =>
      (kind === "all" || b.kind === kind) &&
      (risk === "all" || b.risk === "high") &&
      (search === "" || b.name.includes(search) || b.id.includes(search) || b.summary.includes(search)),
  );
  return (
    <section className="cs-catalog" aria-label="能力目录">
      <div className="cs-filters">
        <input data-testid="cs-search" aria-label="搜索积木" placeholder="搜索名称/ID/说明…" value={search} onChange={(e) => setSearch(e.target.value)} />
        <select aria-label="类型筛选" value={kind} onChange={(e) => setKind(e.target.value)}>
          <option value="all">全部类型</option>
          {Object.entries(BRICK_KIND_LABELS).map(([k, label]) => (
            <option key={k} value={k}>
              {label}
            </option>
          ))}
        </select>
        <button
          type="button"
          className={risk === "high" ? "cs-pill on" : "cs-pill"}
          aria-pressed={risk === "high"}
          data-testid="cs-risk-filter"
          onClick={() => setRisk((r) => (r === "high" ? "all" : "high"))}
        >
          ⚠ 仅高风险
        </button>
      </div>
      <div className="cs-brick-list" data-testid="brick-list">
        {listed.length === 0 && <div className="cs-empty">{catalog.bricks.length === 0 ? "目录为空（Live 空态）" : "无匹配积木"}</div>}
        {listed.map((b, i) => (
          <button
            type="button"
            key={`${b.kind}:${b.id}:${i}`}
            className={["cs-brick-row", b.id === selectedId ? "sel" : "", `risk-${b.risk}`, `ev-${b.evidence}`].filter(Boolean).join(" ")}
            title={`${b.name}｜${labelOf(BRICK_KIND_LABELS, b.kind)} ${b.version}｜${labelOf(EVIDENCE_WORD, b.evidence, "待核实")}`}
            onClick={() => onSelect(b.id)}
          >
            <span className={`cs-kind-dot k-${b.kind}`} />
            <span className="cs-row-name">{b.name}</span>
            <span className="cs-row-meta">{b.version}</span>
            <span className={`cs-ev ${b.evidence}`}>{labelOf(EVIDENCE_MARK, b.evidence, "⏳")}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
