// The board's state: a polling round every 5 s while the board is shown and
// the page visible, the actions (one at a time), files and the report.
// A round that finishes after the board closed or the polling restarted is dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import type { NativeBridge } from "../bridge/nativeBridge";
import { errorText } from "../bridge/errors";
import { outcomeNote, saveDownload } from "../lib/download/saveDownload";
import { ivListVoices } from "../lib/interview/routes";
import type { Voice } from "../lib/interview/types";
import { startVisiblePoll } from "../lib/polling/visiblePoll";
import {
  listProjects,
  openFile,
  pauseProject,
  projectDetail,
  projectEvidence,
  projectMessages,
  projectReport,
  resumeProject,
  retryFailed,
  setMemberVoice,
  type Evidence,
  type Message,
  type ProjectDetail,
  type ProjectSummary,
} from "./caoApi";
import { fileNameOf, shownProject } from "./labels";
import { useStillMounted } from "../lib/mounted/useStillMounted";

export type BoardBridge = Pick<NativeBridge, "cao_api" | "interview_api">;

export const POLL_MS = 5_000;
export const NO_REPORT = "（无汇报内容）";

const clock = () => new Date().toLocaleTimeString("zh-CN", { hour12: false });

export function useCaoBoard(bridge: BoardBridge, focusPid: string) {
  const [projects, setProjects] = useState<ProjectSummary[] | undefined>(undefined);
  const [detail, setDetail] = useState<ProjectDetail | undefined>(undefined);
  const [evidence, setEvidence] = useState<Evidence[] | undefined>(undefined);
  const [messages, setMessages] = useState<Message[] | undefined>(undefined);
  const [error, setError] = useState("");
  const [updated, setUpdated] = useState("");
  const [focused, setFocused] = useState(false);
  const [action, setActionState] = useState("");
  const [voices, setVoices] = useState<Voice[]>([]);
  const [chosen, setChosen] = useState("");
  const [file, setFile] = useState<{ path: string; content: string } | undefined>(undefined);
  const [report, setReport] = useState<string | undefined>(undefined);
  const [fileNote, setFileNote] = useState("");
  const actionRef = useRef("");
  const live = useStillMounted();

  useEffect(() => {
    ivListVoices(bridge).then(
      (reply) => {
        if (live.current) setVoices(Array.isArray(reply?.voices) ? reply.voices : []);
      },
      () => undefined,
    );
  }, [bridge, live]);

  useEffect(() => {
    let current = true;
    const round = async () => {
      try {
        const list = await listProjects(bridge);
        if (!current) return;
        setProjects(list);
        setError("");
        setUpdated(clock());
        const shown = shownProject(list, chosen, focusPid);
        if (!shown) {
          setDetail(undefined);
          setEvidence(undefined);
          setMessages(undefined);
          return;
        }
        const got = await projectDetail(bridge, shown.id);
        if (!current) return;
        setDetail(got);
        setFocused(focusPid !== "" && shown.id === focusPid);
        const [ev, msgs] = await Promise.allSettled([projectEvidence(bridge, shown.id), projectMessages(bridge, shown.id)]);
        if (!current) return;
        setEvidence(ev.status === "fulfilled" && Array.isArray(ev.value?.evidence) ? ev.value.evidence : undefined);
        setMessages(msgs.status === "fulfilled" && Array.isArray(msgs.value?.messages) ? msgs.value.messages : undefined);
      } catch (err) {
        if (current) setError(errorText(err));
      }
    };
    const stop = startVisiblePoll(() => void round(), POLL_MS);
    return () => {
      current = false;
      stop();
    };
  }, [bridge, focusPid, chosen]);

  const shownId = detail?.project?.id ?? "";

  const act = useCallback(
    async (name: string, call: (id: string) => Promise<unknown>) => {
      if (actionRef.current !== "" || shownId === "") return;
      actionRef.current = name;
      setActionState(name);
      setError("");
      try {
        await call(shownId);
        const fresh = await projectDetail(bridge, shownId);
        if (live.current) setDetail(fresh);
      } catch (err) {
        if (live.current) setError(errorText(err));
      } finally {
        actionRef.current = "";
        if (live.current) setActionState("");
      }
    },
    [bridge, live, shownId],
  );

  return {
    projects,
    detail,
    evidence,
    messages,
    error,
    updated,
    focused,
    action,
    voices,
    chosen,
    file,
    report,
    retry: () => act("retry", (id) => retryFailed(bridge, id)),
    resume: () => act("resume", (id) => resumeProject(bridge, id)),
    pause: () => act("pause", (id) => pauseProject(bridge, id)),
    setVoice: (member: string | number, voiceId: string) => act(`voice-${member}`, (id) => setMemberVoice(bridge, id, member, voiceId)),
    choose: (id: string) => {
      setChosen(id);
      setFile(undefined);
      setFileNote("");
      setReport(undefined);
    },
    openFile: async (path: string) => {
      if (shownId === "") return;
      try {
        const reply = await openFile(bridge, shownId, path);
        if (!live.current) return;
        setFile({ path: typeof reply?.path === "string" ? reply.path : path, content: typeof reply?.content === "string" ? reply.content : "" });
        setFileNote("");
      } catch (err) {
        if (live.current) setError(errorText(err));
      }
    },
    closeFile: () => {
      setFile(undefined);
      setFileNote("");
    },
    fileNote,
    downloadFile: async () => {
      if (!file) return;
      try {
        const outcome = await saveDownload(new Blob([file.content], { type: "text/plain;charset=utf-8" }), fileNameOf(file.path));
        if (live.current) setFileNote(outcomeNote(outcome) ?? "");
      } catch (err) {
        if (live.current) setFileNote(`下载失败：${errorText(err)}`);
      }
    },
    openReport: async () => {
      if (shownId === "") return;
      try {
        const reply = await projectReport(bridge, shownId);
        if (live.current) setReport(typeof reply?.markdown === "string" && reply.markdown !== "" ? reply.markdown : NO_REPORT);
      } catch (err) {
        if (live.current) setError(errorText(err));
      }
    },
    closeReport: () => setReport(undefined),
  };
}
