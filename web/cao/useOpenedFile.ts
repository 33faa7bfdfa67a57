// A delivered file opened from a task card: read through the board's route,
// shown under the board, saved as a download with a note of where it went.
import { useState } from "react";
import { errorText } from "../bridge/errors";
import { outcomeNote, saveDownload } from "../lib/download/saveDownload";
import { openFile, type CaoBridge } from "./caoApi";
import { fileNameOf } from "./labels";

export interface OpenedFile {
  file: { path: string; content: string } | undefined;
  /** where the download went, or why it failed */
  fileNote: string;
  openFile(path: string): Promise<void>;
  closeFile(): void;
  downloadFile(): Promise<void>;
}

/** A file of the shown project; a failed read goes to `onError`, the board's error box. */
export function useOpenedFile(bridge: CaoBridge, shownId: string, live: { readonly current: boolean }, onError: (error: string) => void): OpenedFile {
  const [file, setFile] = useState<{ path: string; content: string } | undefined>(undefined);
  const [fileNote, setFileNote] = useState("");
  return {
    file,
    fileNote,
    openFile: async (path) => {
      if (shownId === "") return;
      try {
        const reply = await openFile(bridge, shownId, path);
        if (!live.current) return;
        setFile({ path: typeof reply?.path === "string" ? reply.path : path, content: typeof reply?.content === "string" ? reply.content : "" });
        setFileNote("");
      } catch (err) {
        if (live.current) onError(errorText(err));
      }
    },
    closeFile: () => {
      setFile(undefined);
      setFileNote("");
    },
    downloadFile: async () => {
      if (!file) return;
      try {
        const outcome = await saveDownload(new Blob([file.content], { type: "text/plain;charset=utf-8" }), fileNameOf(file.path));
        if (live.current) setFileNote(outcomeNote(outcome) ?? "");
      } catch (err) {
        if (live.current) setFileNote(`下载失败：${errorText(err)}`);
      }
    },
  };
}
