import type { Evidence } from "./caoApi";
import { evidenceDetail, phaseLabel, roleLabel } from "./labels";

/** The decisions the team took, in order: time, phase, decision, who and its detail. */
export function DecisionTrail({ evidence }: { evidence: readonly Evidence[] }) {
  return (
    <section className="cao-section">
      <h4>🧾 执行轨迹（决策留痕，按序回放）</h4>
      <div className="cao-evidence" data-testid="cao-evidence">
        {evidence.map((e, i) => (
          <div key={String(e.id ?? i)} className="cao-evidence-row">
            <span className="cao-faint">{(e.created_at ?? "").slice(11, 19)}</span> <b>{phaseLabel(e.phase)}</b> {e.decision}
            {e.actor ? ` · ${roleLabel(e.actor)}` : ""}
            {evidenceDetail(e)}
          </div>
        ))}
      </div>
    </section>
  );
}
