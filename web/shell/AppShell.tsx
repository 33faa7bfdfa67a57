// The page's root: boots the bridge and reads the settings, then draws the
// frame (the header with the tab bar and the status badges, the lines under
// it, the one tab on screen and the footer) around the state the tabs share.
import { useEffect, useState } from "react";
import { AuditStore } from "../audit/auditStore";
import type { RuntimeChoice } from "../bridge/runtime";
import { BootScreen } from "./BootScreen";
import { useNavigation } from "./navigation";
import { PreviewBanner, RestartNote, UpdateNote } from "./Notices";
import type { PlaceKeeper } from "./place";
import { ShellFooter } from "./ShellFooter";
import { StartupSplash } from "./StartupSplash";
import { StatusBadges } from "./StatusBadges";
import { TabBar } from "./TabBar";
import type { TabId } from "./tabList";
import { TABS, type TabContext } from "./tabs";
import { useBoot } from "./useBoot";
import { useFeedback } from "./useFeedback";
import { useSharedSettings } from "./useSharedSettings";
import { useUpdates } from "./useUpdates";

export interface AppShellProps {
  bridgeOverride?: RuntimeChoice["bridge"];
  initialTab?: TabId;
  caoSeedOverride?: string;
  /** This load follows a restart of the desktop shell's web view. */
  viewRestarted?: boolean;
  /** Where the person was in this window: a page coming back there opens that tab in that mode, without the start-up splash. */
  place?: PlaceKeeper;
}

export function AppShell({ bridgeOverride, initialTab, caoSeedOverride, viewRestarted = false, place }: AppShellProps) {
  const shared = useSharedSettings(place?.left?.dataMode ?? "controlled");
  const [restartNote, setRestartNote] = useState(viewRestarted);
  const [audit] = useState(() => new AuditStore());
  const feedback = useFeedback();
  const { bridge, runtime, error, settled, retry } = useBoot(bridgeOverride, (settings) => {
    shared.fromSettings(settings);
    if (settings.feedbackUrl !== undefined) feedback.setUrl(settings.feedbackUrl);
  });
  const updates = useUpdates(runtime, bridge);
  const returning = place?.left != null;
  const { dataMode, tenant } = shared;
  const { active: activeTab, handoffs, navigate } = useNavigation(place?.left?.tab ?? initialTab, caoSeedOverride);
  useEffect(() => place?.keep({ tab: activeTab, dataMode }), [place, activeTab, dataMode]);

  if (!bridge) return <BootScreen error={error} retry={retry} />;

  const ctx: TabContext = { bridge, audit, runtime, dataMode, tenant, ...shared.changes(bridge), handoffs, navigate };
  const active = TABS.find((t) => t.id === activeTab) ?? TABS[0];

  return (
    <div className={`orvd-app runtime-${runtime}`} data-testid="orvd-app">
      {!returning && <StartupSplash />}
      <header className="orvd-top">
        <h1>orvik 桌面指挥台</h1>
        <TabBar active={active.id} navigate={navigate} />
        <StatusBadges dataMode={dataMode} runtime={runtime} updates={updates} />
      </header>
      <UpdateNote note={updates.note} />
      {restartNote && <RestartNote onDismiss={() => setRestartNote(false)} />}
      {runtime === "mock" && <PreviewBanner />}
      <main className="orvd-main" key={active.id}>
        {settled && active.render(ctx)}
      </main>
      <ShellFooter version={updates.version} feedback={feedback} />
    </div>
  );
}
