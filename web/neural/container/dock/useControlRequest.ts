// A pause or cancel request of the dock: sent as an intent, it stays pending
// until the snapshot shows its target's new state, which then reads as the
// server's receipt.

import { useEffect, useState } from "react";
import type { NeuralSnapshot } from "../../../lib/neural-graph/schema";
import type { CommandIntent } from "../viewContext";

export type ControlKind = "pause" | "cancel";

export interface PendingControl {
  kind: ControlKind;
  targetId: string;
  at: string;
}

export interface DockTarget {
  id: string;
  version: string;
  label: string;
  state: string;
}

const TERMINAL_STATES: readonly string[] = ["cancelled", "succeeded", "failed"];

/** The snapshot's control targets, each with its node's label and state when the snapshot holds it. */
export function dockTargets(model: NeuralSnapshot): DockTarget[] {
  return model.controls.targets.map((t) => {
    const node = model.nodes.find((n) => n.id === t.id);
    return { id: t.id, version: t.version, label: node?.label ?? t.id, state: node?.state ?? "unknown" };
  });
}

export function useControlRequest(model: NeuralSnapshot, onCommandIntent: (intent: CommandIntent) => void) {
  const [pending, setPending] = useState<PendingControl | undefined>(undefined);
  const [notice, setNotice] = useState<string | undefined>(undefined);

  useEffect(() => {
    if (!pending) return;
    const node = model.nodes.find((n) => n.id === pending.targetId);
    if (!node) return;
    if (TERMINAL_STATES.includes(node.state) || (pending.kind === "pause" && node.state === "waiting")) {
      setPending(undefined);
      setNotice(`目标「${node.label}」状态已更新为「${node.state}」（服务端回执）`);
    }
  }, [model, pending]);

  const control = (kind: ControlKind, target: DockTarget | undefined) => {
    if (!target) return;
    onCommandIntent({ kind, targetId: target.id, expectedVersion: target.version });
    setPending({ kind, targetId: target.id, at: new Date().toISOString() });
    setNotice(undefined);
  };
  return { pending, notice, control };
}
