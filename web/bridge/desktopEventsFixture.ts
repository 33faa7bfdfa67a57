// The same bytes the native side embeds; imported raw so the CR LF line ends stay.
import text from "./fixtures/desktop-events.jsonl?raw";

export const DESKTOP_EVENTS_FIXTURE: string = text;
