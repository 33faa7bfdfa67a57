export interface UpdateCheckResult {
  available?: boolean;
  version?: string;
  notes?: string;
}

export interface AvailableUpdate {
  version: string;
  notes: string;
}

const FIRST_CHECK_MS = 20_000;
const CHECK_PERIOD_MS = 1_800_000;

/** Checks 20 s after the start and every 30 minutes; reports at most one update. Returns the stop function. */
export function startUpdateWatch(check: () => Promise<UpdateCheckResult | null | undefined>, onAvailable: (update: AvailableUpdate) => void): () => void {
  let done = false;
  const once = async () => {
    if (done) return;
    try {
      const result = await check();
      if (result?.available === true && !done) {
        done = true;
        onAvailable({ version: result.version ?? "", notes: result.notes ?? "" });
      }
    } catch {
      // the next tick tries again
    }
  };
  const first = setTimeout(once, FIRST_CHECK_MS);
  const period = setInterval(once, CHECK_PERIOD_MS);
  return () => {
    done = true;
    clearTimeout(first);
    clearInterval(period);
  };
}
