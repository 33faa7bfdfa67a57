// The lines under the header: what the last install said, that the view was
// restarted (until dismissed), and in the browser preview that it is one.
import { VIEW_RESTARTED_NOTE } from "./viewRestart";

export function UpdateNote({ note }: { note: string }) {
  if (!note) return null;
  return (
    <div
      className="orvd-update-note"
      role="status"
      data-testid="orvd-update-note"
      style={{ padding: "4px 16px", fontSize: 12, color: note.startsWith("✅") ? "var(--orvd-green)" : "var(--orvd-red)" }}
    >
      {note}
    </div>
  );
}

export function RestartNote({ onDismiss }: { onDismiss: () => void }) {
  return (
    <div className="orvd-restart-note" role="status" data-testid="orvd-restart-note">
      {VIEW_RESTARTED_NOTE}
      <button type="button" onClick={onDismiss}>
        知道了
      </button>
    </div>
  );
}

export function PreviewBanner() {
  return (
    <div className="orvd-preview-banner" data-testid="orvd-preview-banner">
      当前为浏览器预览（Mock 桥）：数据为演示形态；完整功能请使用安装好的桌面 App。
    </div>
  );
}
