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
import type { Handoffs, Navigate } from "./navigation";
import { TAB_LIST, type TabId } from "./tabList";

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

/** Each tab of the tab list drawn from what the shell hands it. */
const RENDER: { readonly [T in TabId]: (ctx: TabContext) => ReactElement } = {
  neural: (ctx) => (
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
  studio: (ctx) => <StudioTab bridge={ctx.bridge} audit={ctx.audit} dataMode={ctx.dataMode} runtime={ctx.runtime} />,
  command: (ctx) => (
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
  desktop: (ctx) => <DesktopTab bridge={ctx.bridge} audit={ctx.audit} runtime={ctx.runtime} />,
  warroom: (ctx) => <WarRoomScreen dataMode={ctx.dataMode} />,
  localorvik: (ctx) => <LocalAgentPanel bridge={ctx.bridge} seedGoal={ctx.handoffs.localorvik.goal} />,
  interview: (ctx) => (
    <InterviewPage
      bridge={ctx.bridge}
      onGoLocalOrvik={(goal) => ctx.navigate("localorvik", { goal })}
      onGoCao={(projectId) => ctx.navigate("cao", { projectId })}
      Stage={AvatarStage}
      Picker={AvatarPicker}
      channels={VOICE_CHANNELS}
    />
  ),
  cao: (ctx) => <CaoBoard bridge={ctx.bridge} focusPid={ctx.handoffs.cao.projectId} runtime={ctx.runtime} />,
};

export const TABS: readonly TabEntry[] = TAB_LIST.map((tab) => ({ ...tab, render: RENDER[tab.id] }));

export const DATA_MODE_LABELS: Readonly<Record<string, string>> = {
  mock: "Mock 演示",
  replay: "回放",
  controlled: "本地受控接口",
  live: "远程生产接口",
};
