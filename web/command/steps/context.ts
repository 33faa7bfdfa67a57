// What every step of the command road works with: the road's state and the
// one way to move it, the bridge, and the audit line a step writes once its
// event was taken.
import type { PageAuditEntry } from "../../audit/auditStore";
import { errorText } from "../../bridge/errors";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { AppConfig, RunArtifact } from "../../bridge/replies";
import type { FrozenContent, Read, RoadEvent, RoadState } from "../roadMachine";

export const isRealMode = (mode: string) => mode === "controlled" || mode === "live";

/** The road's state as it is now, and the one way to move it; `dispatch` says whether the event was taken (not late). */
export interface RoadStore {
  get(): RoadState;
  dispatch(event: RoadEvent): boolean;
}

export interface StepContext extends RoadStore {
  bridge: NativeBridge;
  note(kind: PageAuditEntry["kind"], summary: string): void;
}

export function read<T, U>(settled: PromiseSettledResult<T>, pick: (value: T) => U): Read<U> {
  return settled.status === "fulfilled" ? { value: pick(settled.value) } : { error: errorText(settled.reason) };
}

/** Detail and artifacts of one run, asked for together; the card follows the detail. */
export async function readRun(bridge: NativeBridge, runKey: string, origin: string, runTenant: string) {
  const args = { baseUrl: origin, tenantId: runTenant, runKey };
  const [detail, list] = await Promise.allSettled([bridge.run_detail(args), bridge.run_artifacts(args)]);
  return { detail, list: read(list, (l): RunArtifact[] => l?.artifacts ?? []) };
}

/** The content a revision freezes: the goal and inputs as they stand, in the settings' tenant and origin. */
export function frozenContent(config: AppConfig, idemKey: string, goal: string, inputs: string): FrozenContent {
  return { idemKey, goal, inputs, tenant: config.tenantId || "demo-tenant", origin: config.apiBaseUrl };
}
