// The capability panel: artifacts, approvals, policy, audit export, replay
// list and evaluation, each loaded from the agent when its chip is opened.
import { useCallback, useEffect, useState } from "react";
import { errorText } from "../bridge/errors";
import { outcomeNote, saveDownload } from "../lib/download/saveDownload";
import { localAgentClient, okJson, okReply, type LocalAgentClient, type TokenSource } from "./client";
import { CAPS_SECTIONS, type CapsSection } from "./labels";
import { dateTime } from "./time";
import { TEXT, type AgentState } from "./useLocalAgent";
import { useStillMounted } from "../lib/mounted/useStillMounted";

export interface LocalAgentCapsPanelProps {
  bridge: TokenSource;
  agent: AgentState;
  client?: LocalAgentClient;
}

type Rec = Record<string, unknown>;

const SMOKE_LIMIT_MS = 120_000;
const NOT_STARTED = "本地orvik未启动——先点上方「启动本地orvik」，就绪后这里才能查看产物 / 审批 / 红线 / 审计 / 回放 / 评估";

const list = (v: unknown): Rec[] => (Array.isArray(v) ? v.filter((x): x is Rec => typeof x === "object" && x !== null) : []);
const str = (v: unknown) => (typeof v === "string" ? v : "");

interface Loaded {
  artifacts?: Rec[];
  approvals?: Rec;
  policy?: Rec;
  audit?: Rec;
  replay?: Rec[];
  eval?: unknown;
}

export function LocalAgentCapsPanel({ bridge, agent, client = localAgentClient() }: LocalAgentCapsPanelProps) {
  const sidecarOk = agent === "ready";
  const [open, setOpen] = useState(false);
  const [section, setSection] = useState<CapsSection | undefined>(undefined);
  const [loading, setLoading] = useState<CapsSection | undefined>(undefined);
  const [errors, setErrors] = useState<Partial<Record<CapsSection, string>>>({});
  const [loaded, setLoaded] = useState<Loaded>({});
  const [smoking, setSmoking] = useState(false);
  const [note, setNote] = useState("");
  const live = useStillMounted();

  useEffect(() => {
    if (!sidecarOk) setOpen(false);
  }, [sidecarOk]);

  const load = useCallback(
    async (key: CapsSection) => {
      if (!sidecarOk) return;
      setLoading(key);
      setErrors((e) => ({ ...e, [key]: undefined }));
      try {
        const path = CAPS_SECTIONS.find((s) => s.key === key)?.path ?? "";
        const reply = (await okJson(await client.fetch(bridge, path))) as Rec;
        if (!live.current) return;
        setLoaded((l) => ({ ...l, [key]: key === "artifacts" || key === "replay" ? list(reply?.items) : reply }));
      } catch (err) {
        if (live.current) setErrors((e) => ({ ...e, [key]: errorText(err) }));
      } finally {
        if (live.current) setLoading(undefined);
      }
    },
    [bridge, client, live, sidecarOk],
  );

  const choose = (key: CapsSection) => {
    if (section === key) {
      setSection(undefined);
      return;
    }
    setSection(key);
    void load(key);
  };

  const switchPolicy = async (mode: string) => {
    try {
      const reply = (await okJson(await client.fetch(bridge, "/api/policy", { method: "POST", json: { mode } }))) as Rec;
      if (!live.current) return;
      const now = typeof reply?.mode === "string" ? reply.mode : mode;
      setLoaded((l) => ({ ...l, policy: { mode: now, modes: Array.isArray(l.policy?.modes) ? l.policy.modes : [] } }));
      setNote(`能力红线已切换为 ${now}`);
    } catch (err) {
      if (live.current) setNote(`切换失败：${errorText(err)}`);
    }
  };

  const smoke = async () => {
    setNote("");
    setSmoking(true);
    try {
      const result = await okJson(await client.fetch(bridge, "/api/eval/smoke", {}, SMOKE_LIMIT_MS));
      if (!live.current) return;
      setLoaded((l) => ({ ...l, eval: result }));
      setNote("评估冒烟已完成");
    } catch (err) {
      if (live.current) setNote(`评估冒烟失败：${errorText(err)}`);
    } finally {
      if (live.current) setSmoking(false);
    }
  };

  const download = async (path: string, name: string) => {
    try {
      const blob = await okReply(await client.fetch(bridge, path)).blob();
      if (!live.current) return;
      const saved = outcomeNote(await saveDownload(blob, name));
      if (live.current && saved) setNote(saved);
    } catch (err) {
      if (live.current) setNote(`下载失败：${errorText(err)}`);
    }
  };

  const toggle = () => {
    if (!sidecarOk) {
      setNote(agent === "notOurs" ? TEXT.notOurs : NOT_STARTED);
      return;
    }
    setOpen((o) => !o);
  };

  return (
    <div className="lorv-caps">
      <button type="button" className="lorv-caps-toggle" data-testid="lorv-caps-toggle" onClick={toggle}>
        {open ? "▾ 收起能力面板" : "▸ 能力面板（产物 / 审批 / 红线 / 审计 / 回放 / 评估）"}
      </button>
      {!open && note && <div className="lorv-note">{note}</div>}
      {open && (
        <div className="lorv-caps-body" data-testid="lorv-caps-body">
          <div className="lorv-caps-tabs">
            {CAPS_SECTIONS.map((s) => (
              <button
                key={s.key}
                type="button"
                className={section === s.key ? "lorv-chip lorv-chip-btn on" : "lorv-chip lorv-chip-btn"}
                data-testid={`lorv-caps-${s.key}`}
                onClick={() => choose(s.key)}
              >
                {s.label}
                {loading === s.key ? "…" : ""}
              </button>
            ))}
          </div>
          {note && <div className="lorv-note">{note}</div>}
          {section && (
            <div className="lorv-caps-section" data-testid="lorv-caps-section">
              {errors[section] && <div className="lorv-caps-row lorv-caps-error">加载失败：{errors[section]}</div>}
              <SectionBody
                section={section}
                loaded={loaded}
                smoking={smoking}
                onPolicy={(m) => void switchPolicy(m)}
                onSmoke={() => void smoke()}
                onDownload={(path, name) => void download(path, name)}
              />
            </div>
          )}
        </div>
      )}
    </div>
  );
}

interface SectionBodyProps {
  section: CapsSection;
  loaded: Loaded;
  smoking: boolean;
  onPolicy: (mode: string) => void;
  onSmoke: () => void;
  onDownload: (path: string, name: string) => void;
}

function SectionBody({ section, loaded, smoking, onPolicy, onSmoke, onDownload }: SectionBodyProps) {
  switch (section) {
    case "artifacts": {
      const items = loaded.artifacts;
      if (!items) return null;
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
    case "approvals": {
      const reply = loaded.approvals;
      if (!reply) return null;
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
    case "policy": {
      const reply = loaded.policy;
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
    case "audit": {
      const reply = loaded.audit;
      if (!reply) return null;
      return (
        <div className="lorv-caps-row">
          导出时间 {str(reply.exported_at)} · 事件 {Array.isArray(reply.events) ? reply.events.length : 0} 条{" "}
          <button type="button" className="lorv-chip lorv-chip-btn" onClick={() => onDownload("/api/audit/export", `localorvik-audit-${Date.now()}.json`)}>
            下载完整审计 JSON
          </button>
        </div>
      );
    }
    case "replay": {
      const items = loaded.replay;
      if (!items) return null;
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
    case "eval":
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
          {loaded.eval !== undefined && <pre className="lorv-caps-json">{JSON.stringify(loaded.eval, null, 1).slice(0, 1200)}</pre>}
        </>
      );
  }
}
