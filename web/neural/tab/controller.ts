// The neural tab without its markup: the data procedure's runs over one
// store, the selection, evidence look-ups and the hand-overs to the command
// tab. Framework-free; its clock, frame listener and bridge are given.

import { parsePlanPreview, type PlanPreview } from "../model/planPreview";
import type { EvidenceRef } from "./evidenceIndex";
import { NeuralRun, browserClock, isDemoMode, ResumePoints, type RunDeps, type RunInputs, type TabClock } from "./neuralRun";
import { TabStore, type NeuralTabState } from "./tabStore";

export type { NeuralTabState } from "./tabStore";

/** What the command tab receives for an evidence reference: the indexed entry, else the id alone. */
export type EvidenceHandOver = EvidenceRef | { evidenceId: string };

export interface ControllerDeps {
  listenFrames: RunDeps["listenFrames"];
  raiseRevoke: RunDeps["raiseRevoke"];
  paceEvents?: RunDeps["paceEvents"];
  clock?: TabClock;
  resume?: ResumePoints;
}

const sameInputs = (a: RunInputs, b: RunInputs) => a.bridge === b.bridge && a.audit === b.audit && a.dataMode === b.dataMode && a.tenant === b.tenant && a.runtime === b.runtime;

export class NeuralTabController {
  private readonly store = new TabStore();
  private readonly deps: RunDeps;
  private run: NeuralRun | undefined;
  private fetcher: { run: NeuralRun; fetch: ((goalText: string) => Promise<PlanPreview>) | undefined } | undefined;

  constructor(deps: ControllerDeps) {
    this.deps = {
      listenFrames: deps.listenFrames,
      raiseRevoke: deps.raiseRevoke,
      paceEvents: deps.paceEvents ?? (() => undefined),
      clock: deps.clock ?? browserClock,
      resume: deps.resume ?? new ResumePoints(),
    };
  }

  /** Starts a run for these inputs, cleaning up the previous one; the same inputs keep the run going. */
  start(inputs: RunInputs): void {
    if (this.run && sameInputs(this.run.inputs, inputs)) return;
    this.stop();
    this.run = new NeuralRun(this.store, inputs, this.deps);
    this.run.start();
  }

  /** Releases the run: listener, timers and the subscription. */
  stop(): void {
    this.run?.cleanup();
    this.run = undefined;
  }

  readonly getState = (): NeuralTabState => this.store.getState();

  readonly subscribe = (listener: () => void): (() => void) => this.store.subscribe(listener);

  /** A second pick of the selected id lets it go; any other id becomes the selection. */
  select(id: string): void {
    const selected = this.store.current.selectedIds;
    this.store.patch({ selectedIds: selected.includes(id) ? selected.filter((s) => s !== id) : [id] });
  }

  /** Audits the look-up and gives what the command tab is handed for the reference. */
  evidenceHandOver(ref: string | null | undefined): EvidenceHandOver {
    const key = ref == null ? "" : String(ref);
    const entry = this.store.evidence.get(key);
    const where = entry?.runKey ? `（run ${entry.runKey.slice(0, 40)}）` : "（无关联 run，按证据 ID 定位）";
    this.audit("verification", `查看证据引用 ${key.slice(0, 40)}${where}`);
    return entry ?? { evidenceId: key };
  }

  /** The live planner, only for backend data on the desktop; one function per run. */
  planPreviewFetcher(): ((goalText: string) => Promise<PlanPreview>) | undefined {
    const run = this.run;
    if (!run) return undefined;
    if (this.fetcher?.run !== run) this.fetcher = { run, fetch: this.makeFetcher(run) };
    return this.fetcher.fetch;
  }

  private makeFetcher(run: NeuralRun): ((goalText: string) => Promise<PlanPreview>) | undefined {
    if (isDemoMode(run.inputs.dataMode) || run.inputs.runtime !== "deskhost") return undefined;
    const { bridge } = run.inputs;
    const clock = this.deps.clock;
    return async (goalText) => {
      const config = await bridge.app_get_config();
      const raw = await bridge.capability_plan_preview({ baseUrl: config.apiBaseUrl, goalText });
      return parsePlanPreview(raw, goalText, new Date(clock.now()).toISOString());
    };
  }

  private audit(kind: string, summary: string): void {
    this.run?.inputs.audit.append({ at: new Date(this.deps.clock.now()).toISOString(), kind, summary });
  }
}
