// The board's state: the polled projects (useBoardPoll), the voices a member
// can be given, the actions (one at a time), an opened file and the report.
// Choosing another project closes the file and the report of the one before.
import { useState } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import { useStillMounted } from "../lib/mounted/useStillMounted";
import { useBoardActions } from "./useBoardActions";
import { useBoardPoll } from "./useBoardPoll";
import { useOpenedFile } from "./useOpenedFile";
import { useReport } from "./useReport";
import { useVoices } from "./useVoices";

export type BoardBridge = Pick<NativeBridge, "cao_api" | "interview_api">;

export function useCaoBoard(bridge: BoardBridge, focusPid: string) {
  const [chosen, setChosen] = useState("");
  const live = useStillMounted();
  const [polled, dispatch] = useBoardPoll(bridge, focusPid, chosen);
  const shownId = polled.detail?.project?.id ?? "";
  const onError = (error: string) => dispatch({ type: "error", error });
  const voices = useVoices(bridge, live);
  const actions = useBoardActions(bridge, shownId, dispatch, live);
  const files = useOpenedFile(bridge, shownId, live, onError);
  const report = useReport(bridge, shownId, live, onError);

  return {
    ...polled,
    ...actions,
    ...files,
    ...report,
    voices,
    chosen,
    choose: (id: string) => {
      setChosen(id);
      files.closeFile();
      report.closeReport();
    },
  };
}

export type CaoBoardState = ReturnType<typeof useCaoBoard>;
