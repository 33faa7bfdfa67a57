// Run keys a user typed: each names one run, never a path.

export const RUN_KEY_REFUSED = "run_key 非法（含 / ? # 或仅由点组成）——未发出请求";

/**
 * A typed run key names one run, never a path: one with "/", "?" or "#", or
 * made only of dots, is refused before it reaches any call.
 */
export function checkRunKey(key: string): string | undefined {
  return /[/?#]/.test(key) || /^\.+$/.test(key) ? RUN_KEY_REFUSED : undefined;
}
