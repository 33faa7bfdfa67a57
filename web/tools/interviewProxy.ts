// Where the browser preview's /iv-api routes go: the interview service as
// scripts/start.sh --interview runs it ([::1]:8377, its key in the file that
// script keeps), unless ORVIK_IV_SERVICE and ORVIK_IV_KEY_FILE name another.
import { readFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";

export const START_SH_SERVICE = "http://[::1]:8377";

type Env = Readonly<Record<string, string | undefined>>;

/** The key file scripts/start.sh --interview writes (and reads again on its next run). */
export function startShKeyFile(env: Env): string {
  const state = env.XDG_STATE_HOME || join(env.HOME || homedir(), ".local/state");
  return join(state, "orvik/interview-service.key");
}

export interface InterviewProxy {
  target: string;
  keyFile: string;
  /** Empty when the file is not there (yet): the service then refuses, and the page says so. */
  key: string;
}

export function interviewProxy(env: Env): InterviewProxy {
  const keyFile = env.ORVIK_IV_KEY_FILE || startShKeyFile(env);
  let key = "";
  try {
    key = readFileSync(keyFile, "utf8").trim();
  } catch {
    key = "";
  }
  return { target: env.ORVIK_IV_SERVICE || START_SH_SERVICE, keyFile, key };
}
