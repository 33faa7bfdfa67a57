import { useEffect, useMemo, useSyncExternalStore } from "react";
import { keptInterview } from "./session/kept";
import { requiredProgress, type InterviewSession, type SessionBridge, type SessionState } from "./session/session";

export type InterviewSessionView = SessionState & {
  requiredProgress: { done: number; total: number };
  setVoiceId: InterviewSession["setVoiceId"];
  setAssistantName: InterviewSession["setAssistantName"];
  start: InterviewSession["start"];
  send: InterviewSession["send"];
  patchCard: InterviewSession["patchCard"];
  generatePlan: InterviewSession["generatePlan"];
  exportPlan: InterviewSession["exportPlan"];
  kickoff: InterviewSession["kickoff"];
  startNew: InterviewSession["startNew"];
  resume: InterviewSession["resume"];
  declineResume: InterviewSession["declineResume"];
  stopSpeaking: InterviewSession["stopSpeaking"];
  dismissNotice: InterviewSession["dismissNotice"];
  dismissError: InterviewSession["dismissError"];
};

/** The whole state of the page's interview and its actions; what it set sounding stops when the page goes away, the interview stays. */
export function useInterviewSession(bridge: SessionBridge): InterviewSessionView {
  const session = keptInterview(bridge);
  const state = useSyncExternalStore(session.subscribe, session.getState);
  useEffect(() => {
    session.attach();
    return session.detach;
  }, [session]);
  return useMemo(
    () => ({
      ...state,
      requiredProgress: requiredProgress(state.readiness),
      setVoiceId: session.setVoiceId,
      setAssistantName: session.setAssistantName,
      start: session.start,
      send: session.send,
      patchCard: session.patchCard,
      generatePlan: session.generatePlan,
      exportPlan: session.exportPlan,
      kickoff: session.kickoff,
      startNew: session.startNew,
      resume: session.resume,
      declineResume: session.declineResume,
      stopSpeaking: session.stopSpeaking,
      dismissNotice: session.dismissNotice,
      dismissError: session.dismissError,
    }),
    [state, session],
  );
}
