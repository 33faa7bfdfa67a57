import type { ProjectDetail } from "./caoApi";
import { projectColor, statusLabel } from "./labels";
import { StatTile } from "./StatTile";

type Project = NonNullable<ProjectDetail["project"]>;

/** The shown project at a glance: status, title, progress, budget, tokens and start. */
export function ProjectTiles({ project, title, percent, usage }: { project: Project; title: string; percent: number; usage: ProjectDetail["usage"] }) {
  return (
    <div className="cao-tiles">
      <StatTile label="当前项目" value={<span style={{ color: projectColor(project.status) }}>{statusLabel(project.status)}</span>} />
      <StatTile label="标题" value={title} small />
      <StatTile label="任务进度" value={`${percent}%`} />
      <StatTile label="LLM 预算用量" value={`${project.llm_calls ?? 0} / ${project.budget_max_llm_calls ?? 0}`} />
      {usage && <StatTile label={`Token 用量${usage.estimated ? "（估算）" : ""}`} value={`${(usage.total_tokens ?? 0).toLocaleString("zh-CN")} / ${usage.calls ?? 0} 次`} small />}
      <StatTile label="开工时间" value={(project.created_at ?? "").slice(0, 16).replace("T", " ")} small />
    </div>
  );
}
