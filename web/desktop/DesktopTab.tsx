// The desktop settings tab: the service's API base, the cmdcenter device key
// with a connection test, the window and notification switches, the desktop
// event views and the page's audit timeline.
import "./desktop.css";
import type { AuditStore } from "../audit/auditStore";
import type { NativeBridge } from "../bridge/nativeBridge";
import type { RuntimeId } from "../bridge/runtime";
import { useDesktopEvents } from "../lib/desktop-events/useDesktopEvents";
import { AuditTimeline } from "./AuditTimeline";
import { DesktopEventViews } from "./DesktopEventViews";
import { ServiceConnection } from "./ServiceConnection";
import { useDesktopSettings } from "./useDesktopSettings";
import { WindowSettings } from "./WindowSettings";

export interface DesktopTabProps {
  bridge: NativeBridge;
  audit: AuditStore;
  /** In the browser preview the connection test says it tested nothing. */
  runtime: RuntimeId;
}

export function DesktopTab({ bridge, audit, runtime }: DesktopTabProps) {
  const { apiBase, deviceKey, windowSettings } = useDesktopSettings(bridge, runtime);
  const feed = useDesktopEvents(bridge);
  return (
    <div className="orvd-tab orvd-desktop" data-testid="orvd-page-desktop">
      <ServiceConnection apiBase={apiBase} deviceKey={deviceKey} runtime={runtime} />
      <WindowSettings settings={windowSettings} />
      <div className="orvd-desktop-row">
        <DesktopEventViews feed={feed} />
      </div>
      <AuditTimeline audit={audit} />
    </div>
  );
}
