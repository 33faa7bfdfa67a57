// The artifacts of the run on the card, saved only when their bytes can be
// proved to be the ones the server recorded (or, confirmed, its current ones).
import { useState } from "react";
import type { AuditStore } from "../../audit/auditStore";
import { errorText } from "../../bridge/errors";
import type { NativeBridge } from "../../bridge/nativeBridge";
import type { RunArtifact } from "../../bridge/replies";
import type { RuntimeId } from "../../bridge/runtime";
import { integrityLabel, integrityOf, sameHex } from "../../lib/runs/integrity";
import type { RunCard } from "../revision";
import { displayName } from "./integrity";
import { saveInBrowser, saveOnDesktop, type SaveReceipt } from "./saveArtifact";

export interface ArtifactsPanelProps {
  bridge: Pick<NativeBridge, "artifact_save" | "artifact_content">;
  audit: AuditStore;
  runtime: RuntimeId;
  card: RunCard | null;
  artifacts: RunArtifact[];
  error: string;
  onError(text: string): void;
}

const FOOTNOTE =
  "产物与当前 run 绑定（服务端核验归属/授权，撤权即拒）；保存前本地字节 hash 与服务端记录/当前值逐一核对；HTML 等主动内容按附件保存，不在应用内执行；「保存」=下载发起，完成保存需浏览器下载完成。";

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

function Receipt({ receipt }: { receipt: SaveReceipt }) {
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

export function ArtifactsPanel({ bridge, audit, runtime, card, artifacts, error, onError }: ArtifactsPanelProps) {
  const [receipt, setReceipt] = useState<SaveReceipt | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  const save = async (entry: RunArtifact, index: number, acceptChanged: boolean) => {
    if (!card || saving) return;
    if (integrityOf(entry) === "changed" && !acceptChanged) {
      setConfirming(entry.artifact_id ?? String(index));
      return;
    }
    setSaving(true);
    setReceipt(null);
    onError("");
    const request = { bridge, audit, card, entry, index, acceptChanged };
    try {
      setReceipt(await (runtime === "deskhost" ? saveOnDesktop(request) : saveInBrowser(request)));
    } catch (err) {
      const text = errorText(err);
      if (runtime === "deskhost") setReceipt({ result: "error", error: text.slice(0, 200) });
      onError(text);
    } finally {
      setSaving(false);
    }
  };

  const action = (entry: RunArtifact, i: number) => {
    const state = integrityOf(entry);
    const key = entry.artifact_id ?? String(i);
    if (entry.available === false) return " · 已下线";
    if (state === "unrecorded" || state === "missing") {
      return ` · 不可保存（${state === "missing" ? "文件缺失" : "缺可信记录"}——保守政策，核对无从谈起）`;
    }
    if (state === "changed") {
      return (
        <>
          {" "}
          <button type="button" className="orvd-btn orvd-btn-warn" data-testid={`orvd-art-changed-${i}`} disabled={saving} onClick={() => void save(entry, i, false)}>
            内容已变化——默认不可保存…
          </button>
          {confirming === key && (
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
    return (
      <>
        {" "}
        <button type="button" className="orvd-btn" data-testid={`orvd-art-save-${i}`} disabled={saving} onClick={() => void save(entry, i, false)}>
          保存
        </button>
      </>
    );
  };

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
          {artifacts.map((entry, i) => {
            const { label, tone } = integrityLabel(integrityOf(entry));
            return (
              <li key={entry.artifact_id ?? i}>
                {entry.promoted === true ? <span className="orvd-tag orvd-tone-green">完整产物</span> : <span className="orvd-tag orvd-tone-orange">中间产物（如实保留）</span>}{" "}
                <span className={tone}>完整性：{label}</span>
                {facts(entry, i)}
                {action(entry, i)}
              </li>
            );
          })}
        </ul>
      )}
      {error && (
        <div className="orvd-alert" role="alert" data-testid="orvd-artifacts-error">
          {error.slice(0, 200)}
        </div>
      )}
      {receipt && <Receipt receipt={receipt} />}
      <p className="orvd-footnote">{FOOTNOTE}</p>
    </section>
  );
}
