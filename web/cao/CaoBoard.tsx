// The task board: the projects a team of AI members carries out, polled from
// the backend; tiles, team and voices, the five-column board, group chat,
// the decision trail, delivered files and the delivery report.
import "./cao.css";
import type { RuntimeId } from "../bridge/runtime";
import { BoardEmpty, BoardError, BoardLoading } from "./BoardNotices";
import { ProjectView } from "./ProjectView";
import { RecentProjects } from "./RecentProjects";
import { useCaoBoard, type BoardBridge } from "./useCaoBoard";

export interface CaoBoardProps {
  bridge: BoardBridge;
  focusPid?: string;
  runtime: RuntimeId;
}

const RECENT = 6;

export function CaoBoard({ bridge, focusPid = "", runtime }: CaoBoardProps) {
  const board = useCaoBoard(bridge, focusPid);
  const { projects } = board;
  const project = board.detail?.project;
  const others = (projects ?? []).filter((p) => p.id !== project?.id).slice(0, RECENT);
  return (
    <div className="cao-board" data-testid="cao-tab">
      {board.error && <BoardError error={board.error} runtime={runtime} />}
      {projects === undefined && !board.error && <BoardLoading />}
      {projects !== undefined && projects.length === 0 && <BoardEmpty />}
      {project && <ProjectView board={board} project={project} />}
      {others.length > 0 && <RecentProjects others={others} chosen={board.chosen} choose={board.choose} />}
      <div className="cao-foot">更新于 {board.updated} ｜ 控制与音色绑定在「需求访谈」开工台</div>
    </div>
  );
}
