import type { ProjectSummary } from "./caoApi";
import { statusLabel } from "./labels";

/** The other recent projects, each a button that shows it instead. */
export function RecentProjects({ others, chosen, choose }: { others: readonly ProjectSummary[]; chosen: string; choose: (id: string) => void }) {
  return (
    <section className="cao-section">
      <h4>📚 近期项目</h4>
      <div className="cao-history">
        {others.map((p) => (
          <button
            key={p.id}
            type="button"
            className={p.id === chosen ? "cao-hist on" : "cao-hist"}
            data-testid={`cao-hist-${p.id}`}
            title="点击切换查看该项目详情"
            onClick={() => choose(p.id)}
          >
            <b>{p.title || p.id}</b> · {statusLabel(p.status)}
          </button>
        ))}
      </div>
    </section>
  );
}
