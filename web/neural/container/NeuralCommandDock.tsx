// The command dock: a goal goes to the plan preview first; pause and cancel
// go out as intents for the targets the backend allows, and a request stays
// pending until the snapshot shows its target's new state.

import { useContext, useEffect, useState, type KeyboardEvent } from "react";
import type { NeuralSnapshot } from "../../lib/neural-graph/schema";
import { NeuralViewContext, type CommandIntent } from "./viewContext";

interface DockProps {
  model: NeuralSnapshot;
  onCommandIntent(intent: CommandIntent): void;
}

interface Pending {
  kind: "pause" | "cancel";
  targetId: string;
  at: string;
}

const TERMINAL_STATES: readonly string[] = ["cancelled", "succeeded", "failed"];
const GOAL_LIMIT = 2000;

export function NeuralCommandDock({ model, onCommandIntent }: DockProps) {
  const { requestPreview } = useContext(NeuralViewContext);
  const [goal, setGoal] = useState("");
  const [chosen, setChosen] = useState("");
  const [pending, setPending] = useState<Pending | undefined>(undefined);
  const [notice, setNotice] = useState<string | undefined>(undefined);

  const { controls } = model;
  const live = model.mode === "live";
  const canSubmit = live && controls.allowed.includes("submit_goal");
  const canPause = live && controls.allowed.includes("pause");
  const canCancel = live && controls.allowed.includes("cancel");
  const targets = controls.targets.map((t) => {
    const node = model.nodes.find((n) => n.id === t.id);
    return { id: t.id, version: t.version, label: node?.label ?? t.id, state: node?.state ?? "unknown" };
  });
  const target = targets.find((t) => t.id === chosen) ?? targets[0];

  useEffect(() => {
    if (!pending) return;
    const node = model.nodes.find((n) => n.id === pending.targetId);
    if (!node) return;
    if (TERMINAL_STATES.includes(node.state) || (pending.kind === "pause" && node.state === "waiting")) {
      setPending(undefined);
      setNotice(`目标「${node.label}」状态已更新为「${node.state}」（服务端回执）`);
    }
  }, [model, pending]);

  const submit = () => {
    const text = goal.trim();
    if (text !== "") requestPreview(text);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
    e.preventDefault();
    submit();
  };
  const control = (kind: "pause" | "cancel") => {
    if (!target) return;
    onCommandIntent({ kind, targetId: target.id, expectedVersion: target.version });
    setPending({ kind, targetId: target.id, at: new Date().toISOString() });
    setNotice(undefined);
  };

  const submitTitle = canSubmit ? "提交目标（生成计划后派单）" : live ? (controls.disabledReason ?? "无提交权限") : "演示/回放模式不可外发";
  const hint = controls.disabledReason ?? (live ? `工作区 ${model.workspaceId}｜数据确认时间 ${model.asOf}` : "当前为演示/回放数据，命令不外发");

  return (
    <footer className="orvn-dock" aria-label="总指挥命令区">
      <div className="orvn-dock-main">
        <span className="orvn-dock-icon" aria-hidden="true">
          ⌘
        </span>
        <label className="orvn-sr-only" htmlFor="orvn-goal-input">
          自然语言目标输入
        </label>
        <input
          id="orvn-goal-input"
          className="orvn-dock-input"
          maxLength={GOAL_LIMIT}
          placeholder={live ? "输入目标，例如：调研竞品并产出对比清单…" : "输入目标（当前为演示/回放，仅作草稿不外发）"}
          value={goal}
          onChange={(e) => setGoal(e.target.value)}
          onKeyDown={onKey}
        />
        <button type="button" className="orvn-dock-btn primary" disabled={goal.trim() === "" || !canSubmit} title={submitTitle} onClick={submit}>
          {live ? "提交目标" : "存为草稿"}
        </button>
        {(canPause || canCancel) && (
          <>
            <label className="orvn-sr-only" htmlFor="orvn-target-select">
              控制目标选择
            </label>
            <select id="orvn-target-select" className="orvn-dock-select" disabled={pending !== undefined} value={target?.id ?? ""} onChange={(e) => setChosen(e.target.value)}>
              {targets.length === 0 ? (
                <option value="">无可控目标</option>
              ) : (
                targets.map((t) => (
                  <option key={t.id} value={t.id}>
                    {t.label}（版本 {t.version}）
                  </option>
                ))
              )}
            </select>
            {canPause && (
              <button type="button" className="orvn-dock-btn" disabled={!target || pending !== undefined} onClick={() => control("pause")}>
                暂停
              </button>
            )}
            {canCancel && (
              <button type="button" className="orvn-dock-btn danger" disabled={!target || pending !== undefined} onClick={() => control("cancel")}>
                取消
              </button>
            )}
          </>
        )}
      </div>
      <div className="orvn-dock-status" role="status" aria-live="polite">
        {pending ? (
          <span className="orvn-pending" data-testid="pending-receipt">
            ⟳ 已发送{pending.kind === "pause" ? "暂停" : "取消"}请求（目标 {pending.targetId}），等待服务端回执…未回执前不视为已执行
          </span>
        ) : notice ? (
          notice
        ) : (
          <span className="orvn-dock-hint">{hint}</span>
        )}
      </div>
    </footer>
  );
}
