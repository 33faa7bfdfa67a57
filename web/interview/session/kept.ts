// The interview lives as long as the page does, not as long as the tab that
// shows it: leaving the tab and coming back finds it where it was.
import { InterviewSession } from "./session";
import type { SessionBridge } from "./sessionState";

const kept = new WeakMap<SessionBridge, InterviewSession>();

/** The one interview of this bridge, made on first use. */
export function keptInterview(bridge: SessionBridge): InterviewSession {
  let session = kept.get(bridge);
  if (!session) {
    session = new InterviewSession(bridge);
    kept.set(bridge, session);
  }
  return session;
}
