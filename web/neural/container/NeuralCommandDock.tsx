// The command dock: a goal goes to the plan preview first; pause and cancel
// go out as intents for the targets the backend allows, and a request stays
// pending until the snapshot shows its target's new state.

import { useState } from "react";
import type { NeuralSnapshot } from "../../lib/neural-graph/schema";
import { DockStatus } from "./dock/DockStatus";
import { GoalInput } from "./dock/GoalInput";
import { TargetControls } from "./dock/TargetControls";
import { dockTargets, useControlRequest } from "./dock/useControlRequest";
import type { CommandIntent } from "./viewContext";

interface DockProps {
  model: NeuralSnapshot;
  onCommandIntent(intent: CommandIntent): void;
}

export function NeuralCommandDock({ model, onCommandIntent }: DockProps) {
  const [chosen, setChosen] = useState("");
  const { pending, notice, control } = useControlRequest(model, onCommandIntent);

  const { controls } = model;
  const live = model.mode === "live";
  const canSubmit = live && controls.allowed.includes("submit_goal");
  const canPause = live && controls.allowed.includes("pause");
  const canCancel = live && controls.allowed.includes("cancel");
  const targets = dockTargets(model);
  const target = targets.find((t) => t.id === chosen) ?? targets[0];

  const submitTitle = canSubmit ? "提交目标（生成计划后派单）" : live ? (controls.disabledReason ?? "无提交权限") : "演示/回放模式不可外发";
  const hint = controls.disabledReason ?? (live ? `工作区 ${model.workspaceId}｜数据确认时间 ${model.asOf}` : "当前为演示/回放数据，命令不外发");

  return (
    <footer className="orvn-dock" aria-label="总指挥命令区">
      <div className="orvn-dock-main">
        <span className="orvn-dock-icon" aria-hidden="true">
          ⌘
        </span>
        <GoalInput live={live} canSubmit={canSubmit} submitTitle={submitTitle} />
        {(canPause || canCancel) && (
          <TargetControls
            targets={targets}
            target={target}
            canPause={canPause}
            canCancel={canCancel}
            pending={pending !== undefined}
            onChoose={setChosen}
            onControl={(kind) => control(kind, target)}
          />
        )}
      </div>
      <DockStatus pending={pending} notice={notice} hint={hint} />
    </footer>
  );
}
