// The task board: the projects a team of AI members carries out, polled from
// the backend; tiles, team and voices, the five-column board, group chat,
// the decision trail, delivered files and the delivery report.
import "./cao.css";
import { useEffect } from "react";
import type { RuntimeId } from "../bridge/runtime";
import { FailureExplained } from "../lib/failure/FailureExplained";
import { BOARD_COLUMNS, evidenceDetail, phaseLabel, projectColor, roleLabel, statusLabel } from "./labels";
import { StatTile } from "./StatTile";
import { TaskCard } from "./TaskCard";
import { useCaoBoard, type BoardBridge } from "./useCaoBoard";

export interface CaoBoardProps {
  bridge: BoardBridge;
  focusPid?: string;
  runtime: RuntimeId;
}

const WAY_OUT = "出路：本页每 5 秒自动重试，网络恢复后自动恢复显示；持续报错请检查网络，或到「桌面能力」页「服务连接」测试连接，也可通过页脚「问题反馈」联系我们。";
// true of the preview's mock bridge only; on the desktop an OFFLINE is a real fault
const PREVIEW_WAY_OUT = "OFFLINE 属浏览器预览（Mock 桥）预期，装好的桌面端不受影响。";
const FOCUS_TEXT = "✨ 访谈已开工，团队正在组建执行——下面实时更新；需要改方案/暂停/续跑随时回「需求访谈」。";
const RECENT = 6;
const REPORT_STATUSES = new Set(["done", "failed", "paused", "running"]);

export function CaoBoard({ bridge, focusPid = "", runtime }: CaoBoardProps) {
  const board = useCaoBoard(bridge, focusPid);
  const openPath = board.file?.path;
  const { closeFile } = board;
  useEffect(() => {
    if (openPath === undefined) return;
    // the open file closes with Esc, as every popover does
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      closeFile();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [openPath, closeFile]);
  const { detail, projects, action } = board;
  const project = detail?.project;
  const busy = action !== "";
  const title = project?.title || project?.id || "";
  const percent = detail?.percent ?? 0;
  const tasks = Array.isArray(detail?.tasks) ? detail.tasks : [];
  const members = Array.isArray(detail?.members) ? detail.members : [];
  const others = (projects ?? []).filter((p) => p.id !== project?.id).slice(0, RECENT);
  const usage = detail?.usage;

  return (
    <div className="cao-board" data-testid="cao-tab">
      {board.error && (
        <div className="cao-error" role="alert" data-testid="cao-error">
          <FailureExplained text={board.error} context={{ asked: "CAO 任务进度", identity: "optional", runtime }} />
          <div className="cao-wayout">
            {WAY_OUT}
            {runtime === "mock" && PREVIEW_WAY_OUT}
          </div>
        </div>
      )}
      {projects === undefined && !board.error && (
        <div className="cao-loading" data-testid="cao-loading">
          正在获取任务进度…
        </div>
      )}
      {projects !== undefined && projects.length === 0 && (
        <div className="cao-empty" data-testid="cao-empty">
          <div className="cao-empty-icon">🤖</div>
          <div className="cao-empty-title">暂无 CAO 任务</div>
          <div>在「需求访谈」聊清需求并开工后，AI 员工团队的执行进度会实时出现在这里</div>
        </div>
      )}
      {project && (
        <>
          {board.focused && (
            <div className="cao-focus" data-testid="cao-focus-banner">
              {FOCUS_TEXT}
            </div>
          )}
          <div className="cao-tiles">
            <StatTile label="当前项目" value={<span style={{ color: projectColor(project.status) }}>{statusLabel(project.status)}</span>} />
            <StatTile label="标题" value={title} small />
            <StatTile label="任务进度" value={`${percent}%`} />
            <StatTile label="LLM 预算用量" value={`${project.llm_calls ?? 0} / ${project.budget_max_llm_calls ?? 0}`} />
            {usage && (
              <StatTile label={`Token 用量${usage.estimated ? "（估算）" : ""}`} value={`${(usage.total_tokens ?? 0).toLocaleString("zh-CN")} / ${usage.calls ?? 0} 次`} small />
            )}
            <StatTile label="开工时间" value={(project.created_at ?? "").slice(0, 16).replace("T", " ")} small />
          </div>

          {project.status === "paused" && (
            <div className="cao-banner cao-paused">
              ⏸ {project.pause_reason || "项目已暂停"}{" "}
              <button type="button" className="cao-btn" data-testid="cao-resume-btn" disabled={busy} onClick={() => void board.resume()}>
                {action === "resume" ? "续跑中…" : "▶ 续跑"}
              </button>
            </div>
          )}
          {project.status === "failed" && (
            <div className="cao-banner cao-failed" data-testid="cao-failed-banner">
              ✖ 项目有任务失败（常见为网络/接口偶发，已完成的部分不会丢）——重试后失败的员工接着干。{" "}
              <button type="button" className="cao-btn" data-testid="cao-retry-btn" disabled={busy} onClick={() => void board.retry()}>
                {action === "retry" ? "重试中…" : "↻ 重试失败任务"}
              </button>
            </div>
          )}
          {project.status === "running" && (
            <div className="cao-actions">
              <button type="button" className="cao-btn" data-testid="cao-pause-btn" disabled={busy} onClick={() => void board.pause()}>
                {action === "pause" ? "暂停中…" : "⏸ 暂停"}
              </button>
            </div>
          )}

          <section className="cao-section">
            <h4>
              👥 员工团队 <span className="cao-faint">（下拉可给员工配 T17 声音）</span>
            </h4>
            <div className="cao-members">
              {members.map((m) => (
                <div key={String(m.id)} className="cao-member">
                  <b>{roleLabel(m.role)}</b> {m.voice_id ? "🔊" : "·"} {m.name}
                  <select data-testid={`cao-voice-${m.id}`} value={m.voice_id ?? ""} disabled={busy} onChange={(e) => void board.setVoice(m.id, e.target.value)}>
                    <option value="">未配音色</option>
                    {board.voices
                      .filter((v) => v.status !== "rejected")
                      .map((v) => (
                        <option key={v.voice_id} value={v.voice_id}>
                          {v.label}
                        </option>
                      ))}
                  </select>
                </div>
              ))}
            </div>
          </section>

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
                    {inColumn.length === 0 ? (
                      <div className="cao-faint">—</div>
                    ) : (
                      inColumn.map((t) => <TaskCard key={t.id ?? t.seq} task={t} onOpenFile={(p) => void board.openFile(p)} />)
                    )}
                  </div>
                );
              })}
            </div>
          </section>

          {/* after the board whose file link opened it, held over the tab's lower end: the board moves on below it, its buttons stay put */}
          {board.file && (
            <section className="cao-section cao-file-view" data-testid="cao-file-view" data-layer="overlay" role="dialog" aria-label={`📄 ${board.file.path}`}>
              <div className="cao-view-head">
                📄 {board.file.path}{" "}
                <button type="button" className="cao-btn" onClick={board.closeFile}>
                  关闭
                </button>{" "}
                <button type="button" className="cao-btn" data-testid="cao-file-download" onClick={() => void board.downloadFile()}>
                  下载
                </button>
              </div>
              {board.fileNote && (
                <div className="cao-faint" data-testid="cao-file-note">
                  {board.fileNote}
                </div>
              )}
              <pre className="cao-file">{board.file.content}</pre>
            </section>
          )}
          {board.messages && board.messages.length > 0 && (
            <section className="cao-section">
              <h4>💬 群聊记录（网页端 @角色 可派工回话）</h4>
              <div className="cao-messages" data-testid="cao-messages">
                {board.messages.map((m, i) => (
                  <div key={String(m.id ?? i)} className="cao-message">
                    {m.sender === "agent" ? <b className="cao-agent">{roleLabel(m.role)}</b> : <b>{m.sender_name || "用户"}</b>} {m.content}
                  </div>
                ))}
              </div>
            </section>
          )}

          {REPORT_STATUSES.has(project.status ?? "") && (
            <div className="cao-actions">
              <button type="button" className="cao-btn" data-testid="cao-report-btn" onClick={() => void board.openReport()}>
                📄 看交付汇报
              </button>
            </div>
          )}

          {board.report !== undefined && (
            <section className="cao-section" data-testid="cao-report-view">
              <div className="cao-view-head">
                📄 交付汇报{" "}
                <button type="button" className="cao-btn" onClick={board.closeReport}>
                  关闭
                </button>
              </div>
              <pre className="cao-report">{board.report}</pre>
            </section>
          )}

          {board.evidence && board.evidence.length > 0 && (
            <section className="cao-section">
              <h4>🧾 执行轨迹（决策留痕，按序回放）</h4>
              <div className="cao-evidence" data-testid="cao-evidence">
                {board.evidence.map((e, i) => (
                  <div key={String(e.id ?? i)} className="cao-evidence-row">
                    <span className="cao-faint">{(e.created_at ?? "").slice(11, 19)}</span> <b>{phaseLabel(e.phase)}</b> {e.decision}
                    {e.actor ? ` · ${roleLabel(e.actor)}` : ""}
                    {evidenceDetail(e)}
                  </div>
                ))}
              </div>
            </section>
          )}
        </>
      )}

      {others.length > 0 && (
        <section className="cao-section">
          <h4>📚 近期项目</h4>
          <div className="cao-history">
            {others.map((p) => (
              <button
                key={p.id}
                type="button"
                className={p.id === board.chosen ? "cao-hist on" : "cao-hist"}
                data-testid={`cao-hist-${p.id}`}
                title="点击切换查看该项目详情"
                onClick={() => board.choose(p.id)}
              >
                <b>{p.title || p.id}</b> · {statusLabel(p.status)}
              </button>
            ))}
          </div>
        </section>
      )}

      <div className="cao-foot">更新于 {board.updated} ｜ 控制与音色绑定在「需求访谈」开工台</div>
    </div>
  );
}
