// The listener's music choice, kept in local storage. Anything unreadable
// falls back to the defaults field by field, so a damaged entry never turns
// music on or sets a volume that is not a number.

export const MUSIC_STORAGE_KEY = "orvd-war-music";
export const DEFAULT_VOLUME = 0.32;

export interface MusicChoice {
  on: boolean;
  /** track index within the mode; taken modulo the mode's three tracks */
  idx: number;
  /** 0 … 1 */
  vol: number;
}

export const DEFAULT_CHOICE: MusicChoice = { on: false, idx: 0, vol: DEFAULT_VOLUME };

const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
export const clampVolume = (v: number) => Math.min(1, Math.max(0, v));

export function parseChoice(text: string | null): MusicChoice {
  if (text === null) return DEFAULT_CHOICE;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return DEFAULT_CHOICE;
  }
  if (typeof stored !== "object" || stored === null) return DEFAULT_CHOICE;
  const { on, idx, vol } = stored as Record<string, unknown>;
  return {
    on: on === true,
    idx: finite(idx) ? Math.max(0, Math.floor(idx)) : 0,
    vol: finite(vol) ? clampVolume(vol) : DEFAULT_VOLUME,
  };
}

export function readChoice(storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): MusicChoice {
  try {
    return parseChoice(storage?.getItem(MUSIC_STORAGE_KEY) ?? null);
  } catch {
    return DEFAULT_CHOICE;
  }
}

export function writeChoice(choice: MusicChoice, storage: Pick<Storage, "setItem"> | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(MUSIC_STORAGE_KEY, JSON.stringify(choice));
  } catch {
    // a full or refused storage only loses the choice for the next start
  }
}
