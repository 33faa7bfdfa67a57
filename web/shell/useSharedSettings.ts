// The data mode and the tenant that several tabs share: what the settings say
// at boot, and a tab's change, kept in the page and written to the settings
// (a failed write leaves the page's value changed).
import { useState } from "react";
import type { BootSettings } from "./boot";
import type { Bridge } from "./useBoot";

export interface SharedSettings {
  dataMode: string;
  tenant: string;
  /** what the boot's settings read says */
  fromSettings(settings: BootSettings): void;
  /** the tabs' way to change either, written through `bridge` */
  changes(bridge: Bridge): { onDataModeChange: (mode: string) => void; onTenantChange: (tenant: string) => void };
}

export function useSharedSettings(initialMode: string): SharedSettings {
  const [dataMode, setDataMode] = useState(initialMode);
  const [tenant, setTenant] = useState("default");
  const fromSettings = ({ dataMode: mode, tenantId }: BootSettings) => {
    if (mode !== undefined) setDataMode(mode);
    if (tenantId !== undefined) setTenant(tenantId);
  };
  const changes = (bridge: Bridge) => ({
    onDataModeChange: (mode: string) => {
      setDataMode(mode);
      bridge.app_set_config({ dataMode: mode }).catch(() => undefined);
    },
    onTenantChange: (next: string) => {
      setTenant(next);
      bridge.app_set_config({ tenantId: next }).catch(() => undefined);
    },
  });
  return { dataMode, tenant, fromSettings, changes };
}
