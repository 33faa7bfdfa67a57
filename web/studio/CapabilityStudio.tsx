// The studio screen: the catalog with its filters on the left, the dependency
// graph and the chosen brick in the centre, the goal and its read-only
// assembly plan on the right.
import { useMemo, useRef, useState } from "react";
import type { CapabilityCatalog } from "../lib/capabilities/capabilityTypes";
import { analyzeCatalog, catalogStats } from "../lib/capabilities/catalogGraph";
import { planFromRules } from "../lib/capabilities/rulePlanner";
import { errorText } from "../bridge/errors";
import { AssemblyPlanView } from "./AssemblyPlanView";
import { BrickCard } from "./BrickCard";
import { DependencyGraph } from "./DependencyGraph";
import { BRICK_KIND_LABELS, ISSUE_LABELS, ISSUE_ORDER, labelOf } from "./labels";
import type { ShownPlan } from "./planReply";
import { useStillMounted } from "../lib/mounted/useStillMounted";

export interface CapabilityStudioProps {
  catalog: CapabilityCatalog;
  /** Told of every goal before it is planned. */
  onPlanIntent: (goal: string) => void;
  /** The server's planner; without one the rule planner plans over the shown catalog. */
  planFetcher?: (goal: string) => Promise<ShownPlan>;
}

const MODE_BADGES: Readonly<Record<string, string>> = { mock: "演示目录（合成数据）", replay: "回放目录（历史录制）" };
const EVIDENCE_WORD: Readonly<Record<string, string>> = { verified: "已验证", unverified: "未验证" };
const EVIDENCE_MARK: Readonly<Record<string, string>> = { verified: "✓", unverified: "？" };

export function CapabilityStudio({ catalog, onPlanIntent, planFetcher }: CapabilityStudioProps) {
  const [search, setSearch] = useState("");
  const [kind, setKind] = useState("all");
  const [risk, setRisk] = useState<"all" | "high">("all");
  const [selectedId, setSelectedId] = useState("");
  const [goal, setGoal] = useState("");
  const [plan, setPlan] = useState<ShownPlan | null>(null);
  const [planning, setPlanning] = useState(false);
  const [planError, setPlanError] = useState("");
  const planningRef = useRef(false);
  const mounted = useStillMounted();

  const graph = useMemo(() => analyzeCatalog(catalog), [catalog]);
  const stats = useMemo(() => catalogStats(catalog, graph), [catalog, graph]);
  const demo = catalog.sourceMode !== "live";
  const listed = catalog.bricks.filter(
    (b) =>
      (kind === "all" || b.kind === kind) &&
      (risk === "all" || b.risk === "high") &&
      (search === "" || b.name.includes(search) || b.id.includes(search) || b.summary.includes(search)),
  );
  const selected = catalog.bricks.find((b) => b.id === selectedId);

  const planGoal = async () => {
    const text = goal.trim();
    if (text === "" || planningRef.current) return;
    onPlanIntent(text);
    setPlanError("");
    if (!planFetcher) {
      setPlan({ ...planFromRules(text, catalog), tiersSent: true });
      return;
    }
    planningRef.current = true;
    setPlanning(true);
    try {
      const fetched = await planFetcher(text);
      if (mounted.current) setPlan(fetched);
    } catch (err) {
      if (mounted.current) {
        setPlan(null);
        setPlanError(errorText(err));
      }
    } finally {
      planningRef.current = false;
      if (mounted.current) setPlanning(false);
    }
  };

  return (
    <div className={`cap-studio cs-root mode-${catalog.sourceMode}`} data-testid="capability-studio">
      <header className="cs-top">
        <h2>能力积木编排台</h2>
        <span className={demo ? "cs-badge cs-badge-demo" : "cs-badge cs-badge-live"} data-testid="catalog-mode">
          {labelOf(MODE_BADGES, catalog.sourceMode, "Live 目录")}
        </span>
        <span className="cs-stats" data-testid="catalog-stats">
          {stats.total} 项积木 · 已验证 {stats.verifiedRatio === null ? "未知" : `${Math.round(stats.verifiedRatio * 100)}%`}
          {ISSUE_ORDER.filter((k) => stats.issues[k] > 0).map((k) => (
            <em key={k} className="cs-stat-issue">
              {ISSUE_LABELS[k]} {stats.issues[k]}
            </em>
          ))}
        </span>
      </header>
      {catalog.liveNotice && (
        <div className="cs-livenotice" role="alert">
          {catalog.liveNotice}
        </div>
      )}
      <div className="cs-body">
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
                onClick={() => setSelectedId(b.id)}
              >
                <span className={`cs-kind-dot k-${b.kind}`} />
                <span className="cs-row-name">{b.name}</span>
                <span className="cs-row-meta">{b.version}</span>
                <span className={`cs-ev ${b.evidence}`}>{labelOf(EVIDENCE_MARK, b.evidence, "⏳")}</span>
              </button>
            ))}
          </div>
        </section>
        <section className="cs-center">
          <DependencyGraph graph={graph} selectedId={selectedId} onSelect={setSelectedId} />
          {selected && <BrickCard brick={selected} demo={demo} />}
        </section>
        <section className="cs-planner" aria-label="装配规划">
          <label htmlFor="cs-goal" className="cs-sr">
            自然语言目标
          </label>
          <div className="cs-goal-row">
            <input
              id="cs-goal"
              data-testid="cs-goal-input"
              placeholder="例如：创建一个有会员注册、登录、会员中心的项目"
              value={goal}
              onChange={(e) => setGoal(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") void planGoal();
              }}
            />
            <button type="button" data-testid="cs-plan-btn" disabled={goal.trim() === "" || planning} onClick={() => void planGoal()}>
              {planning ? "规划中…" : "生成方案预览"}
            </button>
          </div>
          <p className="cs-note">只读编排：生成可审查方案，不执行、不生成代码、不自动发布。</p>
          {planError && (
            <div className="cs-alert" role="alert" data-testid="cs-plan-error">
              真实方案预览失败（不回退演示数据）：{planError.slice(0, 160)}
            </div>
          )}
          {plan ? <AssemblyPlanView plan={plan} demo={demo} /> : !planError && <p className="cs-placeholder">输入目标后查看装配方案（四档能力区分 / 缺失建议卡 / 人工确认点）</p>}
        </section>
      </div>
    </div>
  );
}
