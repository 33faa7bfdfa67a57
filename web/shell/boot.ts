import { errorText } from "../bridge/errors";
import type { RuntimeChoice } from "../bridge/runtime";
import { FEEDBACK_ORIGIN } from "./siteSettings";

export const DEFAULT_FEEDBACK_URL = `${FEEDBACK_ORIGIN}/feedback`;

export interface BootSettings {
  dataMode?: string;
  tenantId?: string;
  feedbackUrl?: string;
}

export type BootOutcome =
  | { ok: false; error: string }
  | { ok: true; choice: RuntimeChoice; settings: BootSettings };

/** The feedback page under the configured API base, or nothing for an empty base. */
export function feedbackUrlFor(apiBaseUrl: unknown): string | undefined {
  if (typeof apiBaseUrl !== "string" || apiBaseUrl === "") return undefined;
  return `${apiBaseUrl.replace(/\/+$/, "")}/feedback`;
}

/** Chooses the runtime and reads the settings; a settings failure keeps the defaults. */
export async function runBoot(choose: () => Promise<RuntimeChoice>): Promise<BootOutcome> {
  let choice: RuntimeChoice;
  try {
    choice = await choose();
  } catch (err) {
    return { ok: false, error: errorText(err) };
  }
  const settings: BootSettings = {};
  try {
    const config = (await choice.bridge.app_get_config()) as Record<string, unknown> | null;
    if (typeof config?.dataMode === "string") settings.dataMode = config.dataMode;
    if (typeof config?.tenantId === "string" && config.tenantId !== "") settings.tenantId = config.tenantId;
    settings.feedbackUrl = feedbackUrlFor(config?.apiBaseUrl);
  } catch {
    // defaults stay
  }
  return { ok: true, choice, settings };
}
