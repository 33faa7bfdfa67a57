// Local times as the tab shows them: two digits per field, colons between.

const two = (n: number) => String(n).padStart(2, "0");

/** "HH:MM" of a time in seconds; "--:--" without one. */
export function hourMinute(seconds: unknown): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return "--:--";
  const d = new Date(seconds * 1000);
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** "HH:MM:SS" of a time in milliseconds. */
export function clock(ms: number): string {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

/** "YYYY-MM-DD HH:MM:SS" of a time in seconds. */
export function dateTime(seconds: number): string {
  const d = new Date(seconds * 1000);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${clock(seconds * 1000)}`;
}
