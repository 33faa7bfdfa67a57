// The shown project's delivery report, read when asked for.
import { useState } from "react";
import { errorText } from "../bridge/errors";
import { projectReport, type CaoBridge } from "./caoApi";

export const NO_REPORT = "（无汇报内容）";

export interface Report {
  /** the report's text, undefined while closed */
  report: string | undefined;
  openReport(): Promise<void>;
  closeReport(): void;
}

/** A failed read goes to `onError`, the board's error box. */
export function useReport(bridge: CaoBridge, shownId: string, live: { readonly current: boolean }, onError: (error: string) => void): Report {
  const [report, setReport] = useState<string | undefined>(undefined);
  return {
    report,
    openReport: async () => {
      if (shownId === "") return;
      try {
        const reply = await projectReport(bridge, shownId);
        if (live.current) setReport(typeof reply?.markdown === "string" && reply.markdown !== "" ? reply.markdown : NO_REPORT);
      } catch (err) {
        if (live.current) onError(errorText(err));
      }
    },
    closeReport: () => setReport(undefined),
  };
}
