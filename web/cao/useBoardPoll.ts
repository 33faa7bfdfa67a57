// The board's polling: a round every 5 s while the board is shown and the
// page visible, reading the list, then the shown project's detail, then its
// chat and trail. A round that finishes after the board closed or the
// polling restarted is dropped.
import { useEffect, useReducer, type Dispatch } from "react";
import { errorText } from "../bridge/errors";
import { startVisiblePoll } from "../lib/polling/visiblePoll";
import { boardStep, BOARD_START, type BoardState, type BoardStep } from "./boardState";
import { listProjects, projectDetail, projectEvidence, projectMessages, type CaoBridge } from "./caoApi";
import { shownProject } from "./labels";

export const POLL_MS = 5_000;

const clock = () => new Date().toLocaleTimeString("zh-CN", { hour12: false });

/** The board's state as the rounds leave it, and the dispatch an action reports its steps to. */
export function useBoardPoll(bridge: CaoBridge, focusPid: string, chosen: string): [BoardState, Dispatch<BoardStep>] {
  const [state, dispatch] = useReducer(boardStep, BOARD_START);

  useEffect(() => {
    let current = true;
    const round = async () => {
      try {
        const list = await listProjects(bridge);
        if (!current) return;
        dispatch({ type: "listed", projects: list, at: clock() });
        const shown = shownProject(list, chosen, focusPid);
        if (!shown) return dispatch({ type: "none shown" });
        const detail = await projectDetail(bridge, shown.id);
        if (!current) return;
        dispatch({ type: "shown", detail, focused: focusPid !== "" && shown.id === focusPid });
        const [ev, msgs] = await Promise.allSettled([projectEvidence(bridge, shown.id), projectMessages(bridge, shown.id)]);
        if (!current) return;
        dispatch({
          type: "logs",
          evidence: ev.status === "fulfilled" && Array.isArray(ev.value?.evidence) ? ev.value.evidence : undefined,
          messages: msgs.status === "fulfilled" && Array.isArray(msgs.value?.messages) ? msgs.value.messages : undefined,
        });
      } catch (err) {
        if (current) dispatch({ type: "error", error: errorText(err) });
      }
    };
    const stop = startVisiblePoll(() => void round(), POLL_MS);
    return () => {
      current = false;
      stop();
    };
  }, [bridge, focusPid, chosen]);

  return [state, dispatch];
}
