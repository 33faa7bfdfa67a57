import { useEffect } from "react";
import type { OpenedFile } from "./useOpenedFile";

/**
 * An opened file with its close and download, after the board whose file
 * link opened it, held over the tab's lower end: the board moves on below it,
 * its buttons stay put. Esc closes it, as every popover does.
 */
export function FileView({ file, fileNote, closeFile, downloadFile }: Omit<OpenedFile, "file" | "openFile"> & { file: NonNullable<OpenedFile["file"]> }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      closeFile();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [closeFile]);
  return (
    <section className="cao-section cao-file-view" data-testid="cao-file-view" data-layer="overlay" role="dialog" aria-label={`📄 ${file.path}`}>
      <div className="cao-view-head">
        📄 {file.path}{" "}
        <button type="button" className="cao-btn" onClick={closeFile}>
          关闭
        </button>{" "}
        <button type="button" className="cao-btn" data-testid="cao-file-download" onClick={() => void downloadFile()}>
          下载
        </button>
      </div>
      {fileNote && (
        <div className="cao-faint" data-testid="cao-file-note">
          {fileNote}
        </div>
      )}
      <pre className="cao-file">{file.content}</pre>
    </section>
  );
}
