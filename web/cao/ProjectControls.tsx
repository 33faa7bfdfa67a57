import type { ProjectDetail } from "./caoApi";
import type { BoardActions } from "./useBoardActions";

type Project = NonNullable<ProjectDetail["project"]>;

/** What the project's status offers: resume a paused one, retry a failed one's tasks, pause a running one. */
export function ProjectControls({ project, actions }: { project: Project; actions: BoardActions }) {
  const { action } = actions;
  const busy = action !== "";
  if (project.status === "paused")
    return (
      <div className="cao-banner cao-paused">
        ⏸ {project.pause_reason || "项目已暂停"}{" "}
        <button type="button" className="cao-btn" data-testid="cao-resume-btn" disabled={busy} onClick={() => void actions.resume()}>
          {action === "resume" ? "续跑中…" : "▶ 续跑"}
        </button>
      </div>
    );
  if (project.status === "failed")
    return (
      <div className="cao-banner cao-failed" data-testid="cao-failed-banner">
        ✖ 项目有任务失败（常见为网络/接口偶发，已完成的部分不会丢）——重试后失败的员工接着干。{" "}
        <button type="button" className="cao-btn" data-testid="cao-retry-btn" disabled={busy} onClick={() => void actions.retry()}>
          {action === "retry" ? "重试中…" : "↻ 重试失败任务"}
        </button>
      </div>
    );
  if (project.status === "running")
    return (
      <div className="cao-actions">
        <button type="button" className="cao-btn" data-testid="cao-pause-btn" disabled={busy} onClick={() => void actions.pause()}>
          {action === "pause" ? "暂停中…" : "⏸ 暂停"}
        </button>
      </div>
    );
  return null;
}
