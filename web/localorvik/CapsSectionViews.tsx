// What each section of the capability panel shows once loaded: the
// artifacts with their downloads, the approval queue, the policy modes, the
// audit export, the replay list and the evaluation.
import { list, str, type Loaded, type Rec } from "./capsLoaded";
import type { CapsSection } from "./labels";
import { dateTime } from "./time";

type Download = (path: string, name: string) => void;

function ArtifactsSection({ items, onDownload }: { items: Rec[]; onDownload: Download }) {
  if (items.length === 0) return <div className="lorv-caps-row">还没有产物</div>;
  return (
    <>
      {items.map((a, i) => (
        <div key={str(a.upload_id) || i} className="lorv-caps-row">
          <span title={str(a.upload_id)}>
            {str(a.name)}（{String(a.size ?? "")} B）
          </span>{" "}
          <button type="button" className="lorv-chip lorv-chip-btn" onClick={() => onDownload(`/api/artifacts/${encodeURIComponent(str(a.upload_id))}/download`, str(a.name))}>
            下载
          </button>
        </div>
      ))}
    </>
  );
}

function ApprovalsSection({ reply }: { reply: Rec }) {
  const count = typeof reply.count === "number" ? reply.count : 0;
  return (
    <>
      <div className="lorv-caps-row">待审批 {count} 项</div>
      {list(reply.pending).map((p, i) => (
        <div key={i} className="lorv-caps-row">
          {str(p.approval_id) || str(p.id) || Array.from(JSON.stringify(p)).slice(0, 60).join("")}
        </div>
      ))}
      {count === 0 && <div className="lorv-caps-row">队列为空——执行中需要授权时会出现在这里</div>}
    </>
  );
}

function PolicySection({ reply, onPolicy }: { reply: Rec | undefined; onPolicy: (mode: string) => void }) {
  const modes = Array.isArray(reply?.modes) ? reply.modes.filter((m): m is string => typeof m === "string") : [];
  return (
    <>
      <div className="lorv-caps-row">
        {reply
          ? modes.map((m) => (
              <button key={m} type="button" className={m === reply.mode ? "lorv-chip lorv-chip-btn on" : "lorv-chip lorv-chip-btn"} onClick={() => onPolicy(m)}>
                {m}
              </button>
            ))
          : "加载中…"}
      </div>
      <div className="lorv-caps-row">当前红线模式：{str(reply?.mode) || "—"}</div>
    </>
  );
}

function AuditSection({ reply, onDownload }: { reply: Rec; onDownload: Download }) {
  return (
    <div className="lorv-caps-row">
      导出时间 {str(reply.exported_at)} · 事件 {Array.isArray(reply.events) ? reply.events.length : 0} 条{" "}
      <button type="button" className="lorv-chip lorv-chip-btn" onClick={() => onDownload("/api/audit/export", `localorvik-audit-${Date.now()}.json`)}>
        下载完整审计 JSON
      </button>
    </div>
  );
}

function ReplaySection({ items }: { items: Rec[] }) {
  return (
    <>
      {items.length === 0 && <div className="lorv-caps-row">还没有回放记录（执行时截图序列会存到这里）</div>}
      {items.map((r, i) => (
        <div key={i} className="lorv-caps-row">
          {str(r.run_id) || str(r.id) || `run-${i}`}
          {typeof r.ts === "number" ? ` · ${dateTime(r.ts)}` : ""}
        </div>
      ))}
      <div className="lorv-caps-row lorv-faint">帧图像逐帧查看属后续增强（当前先清单面）</div>
    </>
  );
}

function EvalSection({ result, smoking, onSmoke, onDownload }: { result: unknown; smoking: boolean; onSmoke: () => void; onDownload: Download }) {
  return (
    <>
      <div className="lorv-caps-row">
        <button type="button" className="lorv-chip lorv-chip-btn" data-testid="lorv-smoke" disabled={smoking} onClick={onSmoke}>
          {smoking ? "冒烟运行中…" : "▶ 运行评估冒烟"}
        </button>{" "}
        <button type="button" className="lorv-chip lorv-chip-btn" onClick={() => onDownload("/api/eval/report.docx", `eval-report-${Date.now()}.docx`)}>
          下载评估报告 docx
        </button>
      </div>
      {result !== undefined && <pre className="lorv-caps-json">{JSON.stringify(result, null, 1).slice(0, 1200)}</pre>}
    </>
  );
}

interface SectionBodyProps {
  section: CapsSection;
  loaded: Loaded;
  smoking: boolean;
  onPolicy: (mode: string) => void;
  onSmoke: () => void;
  onDownload: Download;
}

/** The open section's view; a section not loaded yet shows nothing (the policy says it is loading). */
export function SectionBody({ section, loaded, smoking, onPolicy, onSmoke, onDownload }: SectionBodyProps) {
  switch (section) {
    case "artifacts":
      return loaded.artifacts ? <ArtifactsSection items={loaded.artifacts} onDownload={onDownload} /> : null;
    case "approvals":
      return loaded.approvals ? <ApprovalsSection reply={loaded.approvals} /> : null;
    case "policy":
      return <PolicySection reply={loaded.policy} onPolicy={onPolicy} />;
    case "audit":
      return loaded.audit ? <AuditSection reply={loaded.audit} onDownload={onDownload} /> : null;
    case "replay":
      return loaded.replay ? <ReplaySection items={loaded.replay} /> : null;
    case "eval":
      return <EvalSection result={loaded.eval} smoking={smoking} onSmoke={onSmoke} onDownload={onDownload} />;
  }
}
