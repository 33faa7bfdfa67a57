// What the planning flow lays over the stage: the planner at work, its
// failure, or the preview to confirm or dismiss.

import { NeuralPlanPreview } from "./NeuralPlanPreview";
import type { PlanState } from "./usePlanPreview";

interface PlanOverlayProps {
  plan: PlanState;
  canConfirm: boolean;
  onConfirm(goalText: string): void;
  onClose(): void;
}

export function PlanOverlay({ plan, canConfirm, onConfirm, onClose }: PlanOverlayProps) {
  const { planning, error, preview } = plan;
  return (
    <>
      {planning && (
        <div className="orvn-empty orvn-plan-status" role="status">
          真实规划中…（经受信准备窄桥）
        </div>
      )}
      {error && (
        <div className="orvn-empty orvn-plan-status" role="alert" style={{ color: "#ff7a8a" }}>
          {error}
        </div>
      )}
      {preview && (
        <NeuralPlanPreview
          preview={preview}
          canConfirm={canConfirm}
          onConfirm={() => {
            onConfirm(preview.goalText);
            onClose();
          }}
          onDismiss={onClose}
        />
      )}
    </>
  );
}
