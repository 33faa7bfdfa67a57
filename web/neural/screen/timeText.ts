// The screen's time texts, zh-CN with a 24-hour clock; the formatters are
// made once, as making one costs more than formatting with it.

const clock = new Intl.DateTimeFormat("zh-CN", { hour: "2-digit", minute: "2-digit", second: "2-digit", hour12: false });
const dateClock = new Intl.DateTimeFormat("zh-CN", {
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
  hour12: false,
});
const hoursMinutes = new Intl.DateTimeFormat("zh-CN", { hour: "2-digit", minute: "2-digit", hour12: false });
const minuteOnly = new Intl.DateTimeFormat("zh-CN", { minute: "2-digit" });

const parsed = (value: unknown): Date | undefined => {
  if (typeof value !== "string" || value === "") return undefined;
  const t = Date.parse(value);
  return Number.isNaN(t) ? undefined : new Date(t);
};

/** "HH:MM:SS", or `fallback` for a time that does not parse. */
export function clockText(value: unknown, fallback = "时间未知"): string {
  const d = parsed(value);
  return d ? clock.format(d) : fallback;
}

/** Date and 24-hour time, or `fallback`. */
export function dateTimeText(value: unknown, fallback = "时间未知"): string {
  const d = parsed(value);
  return d ? dateClock.format(d) : fallback;
}

/** "HH:MM" of a time, "?" when it does not parse. */
export function hourMinuteText(value: unknown): string {
  const d = parsed(value);
  return d ? hoursMinutes.format(d).slice(0, 5) : "?";
}

/** The time with only its two-digit minute field, or the text as received. */
export function minuteText(value: string): string {
  const d = parsed(value);
  return d ? minuteOnly.format(d) : value;
}
