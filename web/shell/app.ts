// Loaded on demand: the application-version query of the shell's interface.
import { shellAppVersion } from "../bridge/deskhost";

export async function appVersion(): Promise<string> {
  return shellAppVersion();
}
