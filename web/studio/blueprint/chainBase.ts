// What every part of the blueprint chain shares: whether the panel is still
// open (a reply for a closed panel is dropped), the audit line, the service's
// place and tenant, and the one busy step among save, restore, prepare,
// submit and cancel.
import { useCallback, useRef, useState } from "react";
import type { AuditStore, PageAuditEntry } from "../../audit/auditStore";
import type { NativeBridge } from "../../bridge/nativeBridge";
import { filled } from "../../bridge/values";
import { useStillMounted } from "../../lib/mounted/useStillMounted";

export type BusyStep = "" | "save" | "restore" | "prepare" | "submit" | "cancel";

export interface ChainContext {
  origin: string;
  tenant: string;
}

export interface ChainBase {
  bridge: NativeBridge;
  /** false once the panel is closed */
  open: { readonly current: boolean };
  log(kind: PageAuditEntry["kind"], summary: string): void;
  context(): Promise<ChainContext>;
  busy: BusyStep;
  /** Runs one busy step; a step asked for while another runs is ignored. */
  busyStep(step: BusyStep, body: () => Promise<void>): Promise<void>;
}

export function useChainBase(bridge: NativeBridge, audit: AuditStore): ChainBase {
  const [busy, setBusy] = useState<BusyStep>("");
  const open = useStillMounted();
  const busyRef = useRef<BusyStep>("");

  const log = useCallback((kind: PageAuditEntry["kind"], summary: string) => audit.append({ at: new Date().toISOString(), kind, summary }), [audit]);
  const context = useCallback(async (): Promise<ChainContext> => {
    const config = await bridge.app_get_config();
    return { origin: config.apiBaseUrl, tenant: filled(config.tenantId) ? config.tenantId : "default" };
  }, [bridge]);

  const busyStep = async (step: BusyStep, body: () => Promise<void>) => {
    if (busyRef.current !== "") return;
    busyRef.current = step;
    setBusy(step);
    try {
      await body();
    } finally {
      busyRef.current = "";
      if (open.current) setBusy("");
    }
  };

  return { bridge, open, log, context, busy, busyStep };
}
