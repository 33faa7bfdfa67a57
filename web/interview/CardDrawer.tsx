import type { Assistant } from "./avatar/personas";
import { RequirementCardsPanel } from "./RequirementCards";
import type { InterviewSessionView } from "./useInterviewSession";

/** The requirement cards and the plan: a column beside the stage, a drawer over it in a narrow window. */
export function CardDrawer({ session: s, open, assistant }: { session: InterviewSessionView; open: boolean; assistant: Assistant }) {
  return (
    <div className={`iv-right${open ? " open" : ""}`} data-layer="overlay">
      <RequirementCardsPanel
        cards={s.cards}
        readiness={s.readiness}
        plan={s.plan}
        planFresh={s.planFresh}
        hasSession={s.sessionId !== null}
        readingBack={s.readingBack}
        finished={s.finished}
        busyPlan={s.busyPlan}
        busyExport={s.busyExport}
        onSave={(slot, patch) => void s.patchCard(slot, patch)}
        onGeneratePlan={() => void s.generatePlan()}
        onExportPlan={() => void s.exportPlan()}
        onStartNew={s.startNew}
        assistant={assistant}
      />
    </div>
  );
}
