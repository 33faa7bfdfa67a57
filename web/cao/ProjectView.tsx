// The shown project, top to bottom: the focus banner, its tiles and controls,
// the team, the board, an opened file, the chat, the report and the trail.
import { FocusBanner } from "./BoardNotices";
import { DecisionTrail } from "./DecisionTrail";
import { FileView } from "./FileView";
import { GroupChat } from "./GroupChat";
import { ProjectControls } from "./ProjectControls";
import { ProjectTiles } from "./ProjectTiles";
import { ReportSection } from "./ReportSection";
import { TaskColumns } from "./TaskColumns";
import { TeamSection } from "./TeamSection";
import type { CaoBoardState } from "./useCaoBoard";

type Project = NonNullable<NonNullable<CaoBoardState["detail"]>["project"]>;

export function ProjectView({ board, project }: { board: CaoBoardState; project: Project }) {
  const { detail } = board;
  const title = project.title || project.id || "";
  const percent = detail?.percent ?? 0;
  const tasks = Array.isArray(detail?.tasks) ? detail.tasks : [];
  const members = Array.isArray(detail?.members) ? detail.members : [];
  return (
    <>
      {board.focused && <FocusBanner />}
      <ProjectTiles project={project} title={title} percent={percent} usage={detail?.usage} />
      <ProjectControls project={project} actions={board} />
      <TeamSection members={members} voices={board.voices} busy={board.action !== ""} setVoice={board.setVoice} />
      <TaskColumns title={title} percent={percent} tasks={tasks} onOpenFile={(p) => void board.openFile(p)} />
      {board.file && <FileView file={board.file} fileNote={board.fileNote} closeFile={board.closeFile} downloadFile={board.downloadFile} />}
      {board.messages && board.messages.length > 0 && <GroupChat messages={board.messages} />}
      <ReportSection status={project.status} report={board.report} openReport={board.openReport} closeReport={board.closeReport} />
      {board.evidence && board.evidence.length > 0 && <DecisionTrail evidence={board.evidence} />}
    </>
  );
}
