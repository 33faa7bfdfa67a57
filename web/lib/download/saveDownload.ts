// Bytes the page made, handed to the user as a file. In the browser preview
// the browser's download takes them and how it ends is not known here. In the
// desktop runtime the shell asks where to save them and tells the page how it
// went (the "download-outcome" event), so a saved file is reported only once
// it exists.
import { findDeskhost, listenAppEvent } from "../../bridge/deskhost";
import { EVENTS } from "../../bridge/generated/contract";

export type DownloadOutcome =
  /** Desktop: the file exists at `path`. */
  | { result: "saved"; path: string }
  /** Desktop: the user closed the save dialog; no file was made. */
  | { result: "cancelled" }
  /** Browser preview: handed to the browser's download. */
  | { result: "offered" };

const DOWNLOAD_CANCELLED = "保存已取消（未创建文件）";

// the shell's texts end with the system's error number: ENOSPC, EDQUOT
const DISK_FULL = /\(os error (28|122)\)/;

/** What a note line says of an outcome; nothing for the browser's own download. */
export function outcomeNote(outcome: DownloadOutcome): string | undefined {
  if (outcome.result === "saved") return `已保存到 ${outcome.path}`;
  if (outcome.result === "cancelled") return DOWNLOAD_CANCELLED;
  return undefined;
}

/**
 * The sentence for a save the desktop could not finish (`what` names the
 * file, `retry` the button that saves again): that it was the save, and that
 * another folder can be chosen. A full disk leaves no part of the file behind
 * (the shell writes beside the target and renames only what was written whole).
 */
export function saveFailedSentence(what: string, error: string, retry: string): string {
  if (DISK_FULL.test(error)) return `${what}没能保存：所选文件夹所在的磁盘已满（没有留下半截文件）——点「${retry}」换一个文件夹，或腾出空间后再存。`;
  return `${what}没能保存（${error.replace(/^[A-Z_]+:\s*/, "")}）——点「${retry}」换一个文件夹再试。`;
}

const REVOKE_AFTER_MS = 4_000;

interface ShellOutcome {
  uri?: unknown;
  result?: unknown;
  path?: unknown;
  error?: unknown;
}

function clickLink(url: string, fileName: string): void {
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.rel = "noopener";
  document.body.append(link);
  link.click();
  link.remove();
}

/**
 * How the desktop's save of the download of `uri` ended, once the shell tells:
 * also on a page reloaded while its save dialog was open, which the shell
 * tells when the dialog closes. A save that failed rejects with its text.
 */
export function downloadOutcome(uri: string): Promise<DownloadOutcome> {
  return new Promise((resolve, reject) => {
    const stop = listenAppEvent<ShellOutcome>(EVENTS.downloadOutcome, (outcome) => {
      if (outcome?.uri !== uri) return;
      stop();
      // the shell reads the bytes while its dialog is open: released only now
      URL.revokeObjectURL(uri);
      if (outcome.result === "saved" && typeof outcome.path === "string") {
        resolve({ result: "saved", path: outcome.path });
      } else if (outcome.result === "cancelled") {
        resolve({ result: "cancelled" });
      } else {
        reject(new Error(typeof outcome.error === "string" && outcome.error !== "" ? outcome.error : "保存结果不明（未确认文件已创建）"));
      }
    });
  });
}

/** Offers `blob` as the file `fileName`; `offered` learns the download's address first. A save that failed rejects with its text. */
export function saveDownload(blob: Blob, fileName: string, offered?: (uri: string) => void): Promise<DownloadOutcome> {
  const url = URL.createObjectURL(blob);
  if (!findDeskhost()) {
    clickLink(url, fileName);
    setTimeout(() => URL.revokeObjectURL(url), REVOKE_AFTER_MS);
    return Promise.resolve({ result: "offered" });
  }
  const outcome = downloadOutcome(url);
  offered?.(url);
  clickLink(url, fileName);
  return outcome;
}
