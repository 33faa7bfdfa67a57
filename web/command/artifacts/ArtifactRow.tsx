// One artifact of the run: what it is, its integrity, and what may be done
// with it (saved, saved once a changed content is confirmed, or nothing).
import type { RunArtifact } from "../../bridge/replies";
import { integrityLabel, integrityOf, sameHex } from "../../lib/runs/integrity";
import { displayName } from "./integrity";
import { artifactKey, type ArtifactSave } from "./useArtifactSave";

interface RowProps {
  entry: RunArtifact;
  index: number;
  saver: ArtifactSave;
}

function facts(entry: RunArtifact, index: number): string {
  const recorded = entry.recorded_sha256;
  const current = entry.current_sha256;
  let text = ` ${displayName(entry, index)} · ${entry.size_bytes ?? "?"}B`;
  if (recorded) text += ` · 记录 sha256 ${recorded.slice(0, 10)}…`;
  if (current && !(recorded && sameHex(current, recorded))) text += ` · 当前 ${current.slice(0, 10)}…`;
  if (entry.step_verdict !== undefined && entry.step_verdict !== null) text += ` · 步裁决 ${String(entry.step_verdict)}`;
  if (entry.promoted === true) text += "（promoted 只描述提升，不等于目标验收通过）";
  return text;
}

/** A changed artifact is not saved by default; its save asks to be confirmed as not the verified one. */
function ChangedAction({ entry, index: i, saver }: RowProps) {
  const { saving, save, confirming, setConfirming } = saver;
  return (
    <>
      {" "}
      <button type="button" className="orvd-btn orvd-btn-warn" data-testid={`orvd-art-changed-${i}`} disabled={saving} onClick={() => void save(entry, i, false)}>
        内容已变化——默认不可保存…
      </button>
      {confirming === artifactKey(entry, i) && (
        <span className="orvd-art-confirm" data-testid={`orvd-art-changed-confirm-${i}`}>
          <button
            type="button"
            className="orvd-btn orvd-btn-danger"
            data-testid={`orvd-art-save-changed-${i}`}
            disabled={saving}
            onClick={() => {
              setConfirming(null);
              void save(entry, i, true);
            }}
          >
            确认另存已变化内容（非原验证产物）
          </button>
          <button type="button" className="orvd-btn" onClick={() => setConfirming(null)}>
            取消
          </button>
        </span>
      )}
    </>
  );
}

function SaveAction({ entry, index: i, saver }: RowProps) {
  const state = integrityOf(entry);
  if (entry.available === false) return " · 已下线";
  if (state === "unrecorded" || state === "missing") {
    return ` · 不可保存（${state === "missing" ? "文件缺失" : "缺可信记录"}——保守政策，核对无从谈起）`;
  }
  if (state === "changed") return <ChangedAction entry={entry} index={i} saver={saver} />;
  return (
    <>
      {" "}
      <button type="button" className="orvd-btn" data-testid={`orvd-art-save-${i}`} disabled={saver.saving} onClick={() => void saver.save(entry, i, false)}>
        保存
      </button>
    </>
  );
}

export function ArtifactRow({ entry, index, saver }: RowProps) {
  const { label, tone } = integrityLabel(integrityOf(entry));
  return (
    <li>
      {entry.promoted === true ? <span className="orvd-tag orvd-tone-green">完整产物</span> : <span className="orvd-tag orvd-tone-orange">中间产物（如实保留）</span>}{" "}
      <span className={tone}>完整性：{label}</span>
      {facts(entry, index)}
      <SaveAction entry={entry} index={index} saver={saver} />
    </li>
  );
}
