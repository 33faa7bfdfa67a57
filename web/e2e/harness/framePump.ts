// What both sides of the tab benchmark share: the graph the injected shell
// serves as the snapshot, its answers to the stream commands, and a pump that
// emits V3 frames as the shell's "neural-frame" event at a set rate. Both
// sides take the same frames on the same road, so what differs is only what
// is done with them. Query: `nodes`, `edges` (the graph's size).

import { largeSnapshot, signalStream } from "../../neural/test-support/streamFixture";
import { EVENTS } from "../../bridge/generated/contract";
import type { NeuralSignal } from "../../lib/neural-graph/schema";

const query = new URLSearchParams(location.search);
export const BENCH_TENANT = "t-1";
export const BENCH_HANDLE = "sse-bench";
export const benchSnapshot = largeSnapshot(Number(query.get("nodes") ?? 512), Number(query.get("edges") ?? 1024));

// Frames the tab hands on as signals: no revocation (it would silence a run
// on one side only) and no event name the tab reads as stream bookkeeping.
const NOT_SIGNALS = new Set(["permission_revoked", "heartbeat", "page_info", "snapshot", "error", "pulse", "log"]);
const templates: NeuralSignal[] = signalStream(benchSnapshot, 4096).filter((s) => !NOT_SIGNALS.has(s.kind));

interface FakeShell {
  emit(event: string, payload: unknown): void;
  answer(name: string, fn: (args: Record<string, unknown>) => unknown): void;
}
const shell = () => (window as unknown as { __fakeShell: FakeShell }).__fakeShell;

export function answerStreamCommands(): void {
  shell().answer("neural_get_snapshot", () => benchSnapshot);
  shell().answer("neural_connect_events", () => ({ wired: true, handleId: BENCH_HANDLE }));
  shell().answer("neural_replay_frames", (args) => ({ handleId: args.handleId, frames: [], overflowed: false }));
  shell().answer("neural_disconnect_events", () => ({ cancelled: true }));
}

const TICK_MS = 4;
// At most this much of the rate's frames go out in one tick: a page that
// cannot keep up falls behind the rate instead of taking ever larger bursts.
const MAX_BURST_MS = 50;

export interface FramePump {
  /** Frames emitted so far. */
  emitted: number;
  start(perSecond: number): void;
  stop(): void;
}

export function framePump(): FramePump {
  let timer: number | undefined;
  let started = 0;
  let rate = 0;
  let sentAtRate = 0;
  const emitOne = (n: number, ts: string) => {
    const template = templates[n % templates.length];
    shell().emit(EVENTS.neuralFrame, {
      handleId: BENCH_HANDLE,
      event: template.kind,
      seq: String(n),
      cursor: String(n),
      frames: n,
      dropped: 0,
      data: { ...template, event_id: `pump-${n}`, seq: n, ts },
    });
  };
  const pump: FramePump = {
    emitted: 0,
    start(perSecond) {
      pump.stop();
      rate = perSecond;
      started = performance.now();
      sentAtRate = 0;
      timer = window.setInterval(() => {
        const due = Math.floor(((performance.now() - started) * rate) / 1000);
        const count = Math.min(due - sentAtRate, Math.ceil((rate * MAX_BURST_MS) / 1000));
        if (count <= 0) return;
        const ts = new Date().toISOString();
        for (let i = 0; i < count; i++) emitOne(pump.emitted + i, ts);
        pump.emitted += count;
        // frames that did not fit are not owed later: the rate is what the page kept up with
        sentAtRate = Math.max(sentAtRate + count, due - Math.ceil((rate * MAX_BURST_MS) / 1000));
      }, TICK_MS);
    },
    stop() {
      if (timer !== undefined) window.clearInterval(timer);
      timer = undefined;
    },
  };
  return pump;
}
