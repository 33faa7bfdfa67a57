// What the last save came to: saved and read back, a download started,
// cancelled, or why it failed.
import type { SaveReceipt } from "./saveArtifact";

export function SaveReceiptLine({ receipt }: { receipt: SaveReceipt }) {
  if (receipt.result === "saved") {
    return (
      <div className="orvd-save-receipt orvd-tone-green" role="status" data-testid="orvd-save-receipt">
        ✅ 已保存落盘：{receipt.path}（{receipt.bytes}B · sha256 {receipt.sha256.slice(0, 16)}… · 读回校验=下载字节 · 基准={receipt.basis}）
      </div>
    );
  }
  if (receipt.result === "downloaded") {
    return (
      <div className="orvd-save-receipt orvd-tone-green" role="status" data-testid="orvd-save-receipt">
        ⬇ 下载已发起：{receipt.fileName}（sha256 {receipt.sha256.slice(0, 16)}… · {receipt.basis}；完成保存需浏览器下载完成）
      </div>
    );
  }
  if (receipt.result === "cancelled") {
    return (
      <div className="orvd-save-receipt orvd-tone-gray" role="status" data-testid="orvd-save-receipt">
        保存已取消（未创建文件）
      </div>
    );
  }
  return (
    <div className="orvd-save-receipt orvd-alert" role="alert" data-testid="orvd-save-receipt">
      保存失败：{receipt.error || "未知错误"}
    </div>
  );
}
