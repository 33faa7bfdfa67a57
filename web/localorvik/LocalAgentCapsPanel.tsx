// The capability panel: artifacts, approvals, policy, audit export, replay
// list and evaluation, each loaded from the agent when its chip is opened
// (useCapsSections) and acted on (useCapsActions).
import { useEffect, useState } from "react";
import { useStillMounted } from "../lib/mounted/useStillMounted";
import { TEXT } from "./agentTexts";
import { SectionBody } from "./CapsSectionViews";
import { localAgentClient, type LocalAgentClient, type TokenSource } from "./client";
import { CAPS_SECTIONS } from "./labels";
import type { AgentState } from "./useAgentReadiness";
import { useCapsActions } from "./useCapsActions";
import { useCapsSections } from "./useCapsSections";

export interface LocalAgentCapsPanelProps {
  bridge: TokenSource;
  agent: AgentState;
  client?: LocalAgentClient;
}

const NOT_STARTED = "本地orvik未启动——先点上方「启动本地orvik」，就绪后这里才能查看产物 / 审批 / 红线 / 审计 / 回放 / 评估";

export function LocalAgentCapsPanel({ bridge, agent, client = localAgentClient() }: LocalAgentCapsPanelProps) {
  const sidecarOk = agent === "ready";
  const [open, setOpen] = useState(false);
  const live = useStillMounted();
  const { section, loading, errors, loaded, setLoaded, choose } = useCapsSections({ bridge, client, live }, sidecarOk);
  const { smoking, note, setNote, switchPolicy, smoke, download } = useCapsActions({ bridge, client, live }, setLoaded);

  useEffect(() => {
    if (!sidecarOk) setOpen(false);
  }, [sidecarOk]);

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
