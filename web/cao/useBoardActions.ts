// The shown project's actions, one at a time: retry, resume, pause and a
// member's voice; after each the detail is read again. The running one's
// name is what the buttons show and what disables the rest.
import { useCallback, useRef, useState, type Dispatch } from "react";
import { errorText } from "../bridge/errors";
import type { BoardStep } from "./boardState";
import { pauseProject, projectDetail, resumeProject, retryFailed, setMemberVoice, type CaoBridge } from "./caoApi";

export interface BoardActions {
  /** the running action's name, "" when none runs */
  action: string;
  retry(): Promise<void>;
  resume(): Promise<void>;
  pause(): Promise<void>;
  setVoice(member: string | number, voiceId: string): Promise<void>;
}

export function useBoardActions(bridge: CaoBridge, shownId: string, dispatch: Dispatch<BoardStep>, live: { readonly current: boolean }): BoardActions {
  const [action, setAction] = useState("");
  const running = useRef("");

  const act = useCallback(
    async (name: string, call: (id: string) => Promise<unknown>) => {
      if (running.current !== "" || shownId === "") return;
      running.current = name;
      setAction(name);
      dispatch({ type: "error", error: "" });
      try {
        await call(shownId);
        const fresh = await projectDetail(bridge, shownId);
        if (live.current) dispatch({ type: "detail", detail: fresh });
      } catch (err) {
        if (live.current) dispatch({ type: "error", error: errorText(err) });
      } finally {
        running.current = "";
        if (live.current) setAction("");
      }
    },
    [bridge, dispatch, live, shownId],
  );

  return {
    action,
    retry: () => act("retry", (id) => retryFailed(bridge, id)),
    resume: () => act("resume", (id) => resumeProject(bridge, id)),
    pause: () => act("pause", (id) => pauseProject(bridge, id)),
    setVoice: (member, voiceId) => act(`voice-${member}`, (id) => setMemberVoice(bridge, id, member, voiceId)),
  };
}
