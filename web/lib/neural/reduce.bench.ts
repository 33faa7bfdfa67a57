// Throughput of the live-data reducers on a large graph. Each bench pass
// reduces the same 10,000-signal stream; figures are printed as signals per
// second together with their ratio to a plain copy loop over the same signals.

import { bench, describe } from "vitest";
import { toViewModel } from "./adapter";
import { applySignal } from "./reducers";
import type { NeuralSignal, NeuralSnapshot, NeuralViewModel } from "./schema";
import { largeSnapshot, signalStream } from "./test-support/streamFixture";

const NODES = 4096;
const EDGES = 8192;
const SIGNALS = 10000;

const graph = largeSnapshot(NODES, EDGES);
const stream = signalStream(graph, SIGNALS);

interface Meter {
  signals: number;
  ms: number;
  lastResult?: unknown;
}
const meters = new Map<string, Meter>();

/** Wraps one pass over the stream so the run phase's signals per second can be reported. */
function measured(name: string, pass: (signals: readonly NeuralSignal[]) => unknown) {
  const meter: Meter = { signals: 0, ms: 0 };
  meters.set(name, meter);
  const fn = () => {
    const start = performance.now();
    meter.lastResult = pass(stream); // kept so the work cannot be optimised away
    meter.ms += performance.now() - start;
    meter.signals += stream.length;
  };
  const options = {
    setup: () => {
      meter.signals = 0;
      meter.ms = 0;
    },
    teardown: (_task: unknown, mode: "run" | "warmup") => {
      if (mode === "run") report(name);
    },
  };
  return [name, fn, options] as const;
}

const BASELINE = "baseline: copy each signal into a list";

function report(name: string) {
  const rate = (m: Meter) => (m.signals * 1000) / m.ms;
  const meter = meters.get(name)!;
  const base = meters.get(BASELINE)!;
  const ratio = name === BASELINE ? "" : `, ${(rate(base) / rate(meter)).toFixed(1)}x the baseline's time per signal`;
  process.stdout.write(
    `[neural bench] ${name}: ${Math.round(rate(meter)).toLocaleString("en-US")} signals/s over ${meter.signals} signals${ratio}\n`,
  );
}

function reduceAll(signals: readonly NeuralSignal[], perSignal?: (s: NeuralSnapshot) => NeuralViewModel) {
  let snapshot = graph;
  let view: NeuralViewModel | undefined;
  for (const signal of signals) {
    snapshot = applySignal(snapshot, signal, false).model;
    if (perSignal) view = perSignal(snapshot);
  }
  return view ?? toViewModel(snapshot);
}

describe(`reduce ${SIGNALS} signals into a ${NODES}-node / ${EDGES}-edge view model`, () => {
  bench(
    ...measured(BASELINE, (signals) => {
      const out: NeuralSignal[] = [];
      for (const signal of signals) out.push({ ...signal });
      return out;
    }),
  );
  bench(...measured("applySignal, view model at the end", (signals) => reduceAll(signals)));
  bench(...measured("applySignal + toViewModel per signal", (signals) => reduceAll(signals, toViewModel)));
});
