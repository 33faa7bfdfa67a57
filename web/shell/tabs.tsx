import type { ReactElement } from "react";
import type { AuditStore } from "../audit/auditStore";
import type { RuntimeChoice, RuntimeId } from "../bridge/runtime";
// Each tab's entry brings its own stylesheet: the order of these imports is
// the order of the tabs' rules in the page's one style sheet.
import { NeuralTab } from "../neural/tab/NeuralTab";
import { CommandTab } from "../command/CommandTab";
import { StudioTab } from "../studio/StudioTab";
import { DesktopTab } from "../desktop/DesktopTab";
import { InterviewPage } from "../interview/InterviewPage";
import { AvatarPicker } from "../interview/avatar/AvatarPicker";
import { AvatarStage } from "../interview/avatar/AvatarStage";
import { VOICE_CHANNELS } from "../interview/call/voiceChannels";
import { LocalAgentPanel } from "../localorvik/LocalAgentPanel";
import { CaoBoard } from "../cao/CaoBoard";
import { WarRoomScreen } from "../warroom/WarRoomScreen";
import type { Handoffs, Navigate, TabId } from "./navigation";

/** What the shell hands to the tab pages; each page takes the part it needs. */
export interface TabContext {
  bridge: RuntimeChoice["bridge"];
  audit: AuditStore;
  runtime: RuntimeId;
  dataMode: string;
  onDataModeChange: (mode: string) => void;
  tenant: string;
  onTenantChange: (tenant: string) => void;
  /** what other tabs last handed over, and the way to another tab */
  handoffs: Handoffs;
  navigate: Navigate;
}

export interface TabEntry {
  id: TabId;
  label: string;
  render: (ctx: TabContext) => ReactElement;
}

export const TABS: readonly TabEntry[] = [
  {
    id: "neural",
    label: "神经星环",
    render: (ctx) => (
      <NeuralTab
        bridge={ctx.bridge}
        audit={ctx.audit}
        dataMode={ctx.dataMode}
        onModeChange={ctx.onDataModeChange}
        tenant={ctx.tenant}
        onTenantChange={ctx.onTenantChange}
        runtime={ctx.runtime}
        onGoCommandTab={(goal, evidence) => ctx.navigate("command", { goal, evidence })}
      />
    ),
  },
  { id: "studio", label: "能力编排", render: (ctx) => <StudioTab bridge={ctx.bridge} audit={ctx.audit} dataMode={ctx.dataMode} runtime={ctx.runtime} /> },
  {
    id: "command",
    label: "命令与审批",
    render: (ctx) => (
      <CommandTab
        bridge={ctx.bridge}
        audit={ctx.audit}
        dataMode={ctx.dataMode}
        tenant={ctx.tenant}
        goalSeed={ctx.handoffs.command.goal}
        evidenceSeed={ctx.handoffs.command.evidence}
        runtime={ctx.runtime}
      />
    ),
  },
  { id: "desktop", label: "桌面能力", render: (ctx) => <DesktopTab bridge={ctx.bridge} audit={ctx.audit} runtime={ctx.runtime} /> },
  { id: "warroom", label: "作战室", render: (ctx) => <WarRoomScreen dataMode={ctx.dataMode} /> },
  { id: "localorvik", label: "本地orvik", render: (ctx) => <LocalAgentPanel bridge={ctx.bridge} seedGoal={ctx.handoffs.localorvik.goal} /> },
  {
    id: "interview",
    label: "需求访谈",
    render: (ctx) => (
      <InterviewPage
        bridge={ctx.bridge}
        onGoLocalOrvik={(goal) => ctx.navigate("localorvik", { goal })}
        onGoCao={(projectId) => ctx.navigate("cao", { projectId })}
        Stage={AvatarStage}
        Picker={AvatarPicker}
        channels={VOICE_CHANNELS}
      />
    ),
  },
  { id: "cao", label: "CAO 任务", render: (ctx) => <CaoBoard bridge={ctx.bridge} focusPid={ctx.handoffs.cao.projectId} runtime={ctx.runtime} /> },
];

export const DATA_MODE_LABELS: Readonly<Record<string, string>> = {
  mock: "Mock 演示",
  replay: "回放",
  controlled: "本地受控接口",
  live: "远程生产接口",
};
