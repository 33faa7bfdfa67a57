// The dock's goal line: a goal typed and submitted (by its button or Enter
// outside a composition) goes to the plan preview; outside live data it is
// only a draft.

import { useContext, useState, type KeyboardEvent } from "react";
import { NeuralViewContext } from "../viewContext";

const GOAL_LIMIT = 2000;

interface GoalInputProps {
  live: boolean;
  canSubmit: boolean;
  /** Why the button is or is not there to press. */
  submitTitle: string;
}

export function GoalInput({ live, canSubmit, submitTitle }: GoalInputProps) {
  const { requestPreview } = useContext(NeuralViewContext);
  const [goal, setGoal] = useState("");
  const submit = () => {
    const text = goal.trim();
    if (text !== "") requestPreview(text);
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter" || e.nativeEvent.isComposing) return;
    e.preventDefault();
    submit();
  };
  return (
    <>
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
    </>
  );
}
