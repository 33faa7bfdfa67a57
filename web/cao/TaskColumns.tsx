import type { Task } from "./caoApi";
import { BOARD_COLUMNS } from "./labels";
import { TaskCard } from "./TaskCard";

/** The five-column board of the project's tasks by status. */
export function TaskColumns({ title, percent, tasks, onOpenFile }: { title: string; percent: number; tasks: readonly Task[]; onOpenFile: (path: string) => void }) {
  return (
    <section className="cao-section">
      <h4>
        🗂️ 任务看板 · {title}（{percent}%）
      </h4>
      <div className="cao-columns" data-testid="cao-columns">
        {BOARD_COLUMNS.map((col) => {
          const inColumn = tasks.filter((t) => t.status === col.status);
          return (
            <div key={col.status} className="cao-column" data-testid={`cao-col-${col.status}`}>
              <div className="cao-column-head">
                {col.label} <span className="cao-faint">{inColumn.length}</span>
              </div>
              {inColumn.length === 0 ? <div className="cao-faint">—</div> : inColumn.map((t) => <TaskCard key={t.id ?? t.seq} task={t} onOpenFile={onOpenFile} />)}
            </div>
          );
        })}
      </div>
    </section>
  );
}
