const NUMBER = /^\d+$/;

/** Compares dotted numeric versions, a missing position counting as 0; NaN when a position is not a number. */
function compare(version: string, wanted: string): number {
  const a = version.split(".");
  const b = wanted.split(".");
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = i < a.length ? a[i] : "0";
    const y = i < b.length ? b[i] : "0";
    if (!NUMBER.test(x) || !NUMBER.test(y)) return Number.NaN;
    if (Number(x) !== Number(y)) return Number(x) - Number(y);
  }
  return 0;
}

/** Whether a version meets a constraint ("^x.y", ">=x.y" or an exact text). */
export function satisfiesVersion(version: string, constraint?: string | null): boolean {
  if (!constraint) return true;
  if (constraint.startsWith("^")) {
    const wanted = constraint.slice(1);
    const major = compare(version.split(".")[0], wanted.split(".")[0]);
    return major === 0 && compare(version, wanted) >= 0;
  }
  if (constraint.startsWith(">=")) return compare(version, constraint.slice(2)) >= 0;
  return version === constraint;
}
