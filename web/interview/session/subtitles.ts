// Subtitle lines of a spoken reply and the clocks that make one of them current.

export interface SubtitleLine {
  startMs: number;
  endMs: number;
  text: string;
}

export interface SubtitleHandlers {
  onLine?(index: number): void;
  onEnd?(): void;
}

export interface SubtitleClock {
  /** The index of the current line, -1 for none. */
  readonly current: number;
  cancel(): void;
}

const numberOr0 = (v: unknown) => {
  const n = typeof v === "number" ? v : Number(v);
  return Number.isFinite(n) ? n : 0;
};

/** The server's [start ms, end ms, text] triples; entries of any other shape are skipped. */
export function parseSubtitle(value: unknown): SubtitleLine[] {
  if (!Array.isArray(value)) return [];
  const out: SubtitleLine[] = [];
  for (const entry of value) {
    if (!Array.isArray(entry) || entry.length < 3 || typeof entry[2] !== "string") continue;
    out.push({ startMs: numberOr0(entry[0]), endMs: numberOr0(entry[1]), text: entry[2] });
  }
  return out;
}

const lastEnd = (lines: readonly SubtitleLine[]) => lines.reduce((m, l) => Math.max(m, l.endMs), 0);

/** Every start and end stretched so the lines end at `targetMs`; unchanged when either end is not above 0. */
export function rescaleSubtitles(lines: readonly SubtitleLine[], targetMs: number): SubtitleLine[] {
  const end = lastEnd(lines);
  if (!(end > 0 && targetMs > 0)) return [...lines];
  const k = targetMs / end;
  return lines.map((l) => ({ ...l, startMs: Math.round(l.startMs * k), endMs: Math.round(l.endMs * k) }));
}

/** Lines made current at their starts by timeouts; the end comes last, at the greatest end. */
export function scheduleSubtitleTimer(lines: readonly SubtitleLine[], handlers: SubtitleHandlers): SubtitleClock {
  const timers: ReturnType<typeof setTimeout>[] = [];
  const clock = {
    current: -1,
    cancel() {
      timers.splice(0).forEach(clearTimeout);
    },
  };
  // timeouts of one delay run in the order they were set: lines first, the end last
  lines.forEach((line, index) => {
    timers.push(
      setTimeout(
        () => {
          clock.current = index;
          handlers.onLine?.(index);
        },
        Math.max(0, line.startMs),
      ),
    );
  });
  timers.push(
    setTimeout(
      () => {
        clock.current = -1;
        handlers.onEnd?.();
      },
      Math.max(0, lastEnd(lines)),
    ),
  );
  return clock;
}

export const FOLLOW_EVERY_MS = 200;
const FOLLOW_FLOOR_MS = 50;

/** The line the clock is in: the last one started, while its end is still ahead. */
function lineAt(lines: readonly SubtitleLine[], ms: number): number {
  let found = -1;
  for (let i = 0; i < lines.length; i++) if (lines[i].startMs <= ms) found = i;
  return found >= 0 && ms < lines[found].endMs ? found : -1;
}

/** Polls a playback clock (ms played) and follows it through the lines. */
export function followSubtitles(lines: readonly SubtitleLine[], handlers: SubtitleHandlers, clockMs: () => number, everyMs: number = FOLLOW_EVERY_MS): SubtitleClock {
  const end = lastEnd(lines);
  const follower = {
    current: -1,
    cancel() {
      clearInterval(timer);
    },
  };
  const tick = () => {
    const ms = clockMs();
    if (end > 0 && ms >= end) {
      follower.cancel();
      follower.current = -1;
      handlers.onEnd?.();
      return;
    }
    const index = lineAt(lines, ms);
    if (index !== follower.current) {
      follower.current = index;
      if (index >= 0) handlers.onLine?.(index);
    }
  };
  const timer = setInterval(tick, Math.max(FOLLOW_FLOOR_MS, everyMs));
  return follower;
}
