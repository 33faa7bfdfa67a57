import { Fragment } from "react";
import type { Task } from "./caoApi";
import { firstChars, roleLabel, taskColor, taskFiles } from "./labels";

/** One task: its number and title, role, result and delivered files. */
export function TaskCard({ task, onOpenFile }: { task: Task; onOpenFile: (path: string) => void }) {
  const files = taskFiles(task.files_json);
  return (
    <div className="cao-task" style={{ borderLeftColor: taskColor(task.status) }}>
      <b>
        #{task.seq} {task.title}
      </b>
      <div className="cao-task-meta">
        {roleLabel(task.role)}
        {task.result_summary ? ` · ${firstChars(task.result_summary, 36)}` : ""}
        {files.length > 0 && (
          <>
            {" · 交付："}
            {files.map((f, i) => (
              <Fragment key={f}>
                {i > 0 && "、"}
                <button type="button" className="cao-file-link" data-testid={`cao-file-${task.seq}-${i}`} onClick={() => onOpenFile(f)}>
                  {f}
                </button>
              </Fragment>
            ))}
          </>
        )}
      </div>
    </div>
  );
}
