// The artifacts of the run on the card, saved only when their bytes can be
// proved to be the ones the server recorded (or, confirmed, its current ones).
import type { RunArtifact } from "../../bridge/replies";
import { ArtifactRow } from "./ArtifactRow";
import { SaveReceiptLine } from "./SaveReceiptLine";
import { useArtifactSave, type SaveTarget } from "./useArtifactSave";

export interface ArtifactsPanelProps extends SaveTarget {
  artifacts: RunArtifact[];
  error: string;
}

const FOOTNOTE =
  "产物与当前 run 绑定（服务端核验归属/授权，撤权即拒）；保存前本地字节 hash 与服务端记录/当前值逐一核对；HTML 等主动内容按附件保存，不在应用内执行；「保存」=下载发起，完成保存需浏览器下载完成。";

export function ArtifactsPanel({ bridge, audit, runtime, card, artifacts, error, onError }: ArtifactsPanelProps) {
  const saver = useArtifactSave({ bridge, audit, runtime, card, onError });
  return (
    <section className="orvd-panel orvd-artifacts-panel">
      <h3>产物（当前 run · runfiles 完整性）</h3>
      {!card && (
        <div className="orvd-note" data-testid="orvd-artifacts-empty">
          提交任务并刷新后，此处按 run 显示产物清单。
        </div>
      )}
      {card && artifacts.length === 0 && !error && (
        <div className="orvd-note" data-testid="orvd-artifacts-none">
          该 run 暂无产物（未执行完成或无落盘记录——如实，不伪造）。
        </div>
      )}
      {card && artifacts.length > 0 && (
        <ul className="orvd-verdicts orvd-artifacts" data-testid="orvd-artifacts">
          {artifacts.map((entry, i) => (
            <ArtifactRow key={entry.artifact_id ?? i} entry={entry} index={i} saver={saver} />
          ))}
        </ul>
      )}
      {error && (
        <div className="orvd-alert" role="alert" data-testid="orvd-artifacts-error">
          {error.slice(0, 200)}
        </div>
      )}
      {saver.receipt && <SaveReceiptLine receipt={saver.receipt} />}
      <p className="orvd-footnote">{FOOTNOTE}</p>
    </section>
  );
}
