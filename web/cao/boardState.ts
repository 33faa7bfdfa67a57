// What the board last read of the backend, moved in the steps a polling
// round and an action take: the list, then the shown project's detail, then
// its chat and trail; an error (or its clearing) keeps what was shown.
import type { Evidence, Message, ProjectDetail, ProjectSummary } from "./caoApi";

export interface BoardState {
  /** unknown until the first round answers */
  projects: ProjectSummary[] | undefined;
  detail: ProjectDetail | undefined;
  evidence: Evidence[] | undefined;
  messages: Message[] | undefined;
  error: string;
  /** the clock time of the last list read */
  updated: string;
  /** the shown project is the one the interview handed over */
  focused: boolean;
}

export type BoardStep =
  | { type: "listed"; projects: ProjectSummary[]; at: string }
  | { type: "none shown" }
  | { type: "detail"; detail: ProjectDetail }
  | { type: "shown"; detail: ProjectDetail; focused: boolean }
  | { type: "logs"; evidence: Evidence[] | undefined; messages: Message[] | undefined }
  | { type: "error"; error: string };

export const BOARD_START: BoardState = {
  projects: undefined,
  detail: undefined,
  evidence: undefined,
  messages: undefined,
  error: "",
  updated: "",
  focused: false,
};

export function boardStep(state: BoardState, step: BoardStep): BoardState {
  switch (step.type) {
    case "listed":
      return { ...state, projects: step.projects, error: "", updated: step.at };
    case "none shown":
      return { ...state, detail: undefined, evidence: undefined, messages: undefined };
    case "detail":
      return { ...state, detail: step.detail };
    case "shown":
      return { ...state, detail: step.detail, focused: step.focused };
    case "logs":
      return { ...state, evidence: step.evidence, messages: step.messages };
    case "error":
      return { ...state, error: step.error };
  }
}
