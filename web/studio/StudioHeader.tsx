// The studio's top bar: which catalog is shown (demo, replay or live), its
// size, how much of it is verified and its problems by kind; under it the
// live catalog's notice.
import type { CapabilityCatalog } from "../lib/capabilities/capabilityTypes";
import type { CatalogStats } from "../lib/capabilities/catalogGraph";
import { ISSUE_LABELS, ISSUE_ORDER, labelOf } from "./labels";

const MODE_BADGES: Readonly<Record<string, string>> = { mock: "演示目录（合成数据）", replay: "回放目录（历史录制）" };

export function StudioHeader({ catalog, stats, demo }: { catalog: CapabilityCatalog; stats: CatalogStats; demo: boolean }) {
  return (
    <>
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
    </>
  );
}
