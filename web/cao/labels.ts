// The board's vocabulary and the small readings of its replies.
import type { Evidence, ProjectSummary } from "./caoApi";

const as = (table: Readonly<Record<string, string>>) => (key: string | undefined) => (key !== undefined && Object.hasOwn(table, key) ? table[key] : (key ?? ""));

export const CAO_ROLE_LABELS: Readonly<Record<string, string>> = { pm: "产品经理", backend: "后端", frontend: "前端", qa: "测试", reviewer: "审查员" };
export const PROJECT_STATUS_LABELS: Readonly<Record<string, string>> = { running: "干着", paused: "暂停", done: "完工", failed: "有受阻" };
export const EVIDENCE_PHASE_LABELS: Readonly<Record<string, string>> = {
  kickoff: "立项",
  produce: "产出",
  judge: "验收",
  settle: "结算",
  budget: "预算",
  lifecycle: "生命周期",
  cascade: "冻结",
  project_done: "项目终态",
  group: "群聊",
  group_compress: "上下文压缩",
};
const PROJECT_STATUS_COLORS: Readonly<Record<string, string>> = {
  running: "var(--orvd-blue)",
  paused: "var(--orvd-orange)",
  done: "var(--orvd-green)",
  failed: "var(--orvd-red)",
};
const TASK_STATUS_COLORS: Readonly<Record<string, string>> = {
  running: "var(--orvd-orange)",
  done: "var(--orvd-green)",
  failed: "var(--orvd-red)",
  blocked: "var(--orvd-orange)",
};

export const roleLabel = as(CAO_ROLE_LABELS);
export const statusLabel = as(PROJECT_STATUS_LABELS);
export const phaseLabel = as(EVIDENCE_PHASE_LABELS);
export const projectColor = (status: string | undefined) => (status && Object.hasOwn(PROJECT_STATUS_COLORS, status) ? PROJECT_STATUS_COLORS[status] : undefined);
export const taskColor = (status: string | undefined) => (status && Object.hasOwn(TASK_STATUS_COLORS, status) ? TASK_STATUS_COLORS[status] : "var(--orvd-line2)");

export const BOARD_COLUMNS: readonly { status: string; label: string }[] = [
  { status: "queued", label: "待领" },
  { status: "running", label: "干着" },
  { status: "done", label: "交付" },
  { status: "blocked", label: "受阻" },
  { status: "failed", label: "失败" },
];

export const firstChars = (text: string, n: number) => Array.from(text).slice(0, n).join("");

/** The delivered files of a task; text that is no JSON list of paths counts as none. */
export function taskFiles(filesJson: unknown): string[] {
  if (typeof filesJson !== "string") return [];
  try {
    const list: unknown = JSON.parse(filesJson);
    return Array.isArray(list) ? list.filter((f): f is string => typeof f === "string") : [];
  } catch {
    return [];
  }
}

/** The tail of a decision-trail line: files, else reason, else frozen tasks, else the first goal. */
export function evidenceDetail(e: Evidence): string {
  const d = e.detail ?? {};
  if (Array.isArray(d.files) && d.files.length > 0) return ` · ${d.files.join("、")}`;
  if (typeof d.reason === "string" && d.reason !== "") return ` · ${firstChars(d.reason, 40)}`;
  if (Array.isArray(d.blocked_seqs) && d.blocked_seqs.length > 0) return ` · 冻结 #${d.blocked_seqs.join("#")}`;
  if (Array.isArray(d.goals) && d.goals.length > 0) return ` · ${firstChars(String(d.goals[0]), 24)}`;
  return "";
}

/** Which project the board shows: the chosen one, the focus, the first live one, the first. */
export function shownProject(projects: readonly ProjectSummary[], chosen: string, focus: string): ProjectSummary | undefined {
  const byId = (id: string) => (id === "" ? undefined : projects.find((p) => p.id === id));
  return byId(chosen) ?? byId(focus) ?? projects.find((p) => p.status === "running" || p.status === "paused") ?? projects[0];
}

/** The name a delivered file is saved under: the last piece of its path. */
export function fileNameOf(path: string): string {
  return (
    path
      .split(/[\\/]/)
      .filter((piece) => piece !== "")
      .pop() ?? "cao-file.txt"
  );
}
