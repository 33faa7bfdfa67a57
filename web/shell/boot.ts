import type { AppConfig } from "../bridge/replies";
import type { RuntimeChoice } from "../bridge/runtime";
import { FEEDBACK_ORIGIN } from "./siteSettings";

export const DEFAULT_FEEDBACK_URL = `${FEEDBACK_ORIGIN}/feedback`;

export interface BootSettings {
  dataMode?: string;
  tenantId?: string;
  feedbackUrl?: string;
}

/** The feedback page under the configured API base, or nothing for an empty base. */
export function feedbackUrlFor(apiBaseUrl: unknown): string | undefined {
  if (typeof apiBaseUrl !== "string" || apiBaseUrl === "") return undefined;
  return `${apiBaseUrl.replace(/\/+$/, "")}/feedback`;
}

/** The values boot takes from the settings; a failed read keeps the defaults. */
export async function readBootSettings(bridge: RuntimeChoice["bridge"]): Promise<BootSettings> {
  const settings: BootSettings = {};
  try {
    // an embedding page's bridge may answer anything: every field is tested
    const config: Partial<AppConfig> | null = await bridge.app_get_config();
    if (typeof config?.dataMode === "string") settings.dataMode = config.dataMode;
    if (typeof config?.tenantId === "string" && config.tenantId !== "") settings.tenantId = config.tenantId;
    settings.feedbackUrl = feedbackUrlFor(config?.apiBaseUrl);
  } catch {
    // defaults stay
  }
  return settings;
}
