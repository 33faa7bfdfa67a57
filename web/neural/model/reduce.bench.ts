// Throughput of the live-data reducers on a large graph. Each bench pass
// reduces the same 10,000-signal stream; figures are printed as signals per
// second with their ratio to a floor, and as one JSON line each (the form of
// bench/bench_runs.h). The view model per signal is measured warm (the
// adapter's caches hit, as when only pulses change) and cold (fresh lists
// and pulses each signal, so every cache misses), the cold one against the
// same copies made without building the view model.

import { bench, describe } from "vitest";
import { toViewModel } from "./adapter";
import { applySignal } from "./reducers";
import type { NeuralSignal, NeuralSnapshot, NeuralViewModel } from "../../lib/neural-graph/schema";
import { largeSnapshot, signalStream } from "../test-support/streamFixture";

const NODES = 4096;
const EDGES = 8192;
const SIGNALS = 10000;
const COLD_SIGNALS = 500; // a cold view model rebuilds every node and edge: fewer signals per pass

const graph = largeSnapshot(NODES, EDGES);
const stream = signalStream(graph, SIGNALS);

interface Meter {
  signals: number;
  ms: number;
  lastResult?: unknown;
}
const meters = new Map<string, Meter>();

/** Wraps one pass over the stream so the run phase's signals per second can be reported. */
function measured(name: string, pass: (signals: readonly NeuralSignal[]) => unknown, perPass = stream.length) {
  const meter: Meter = { signals: 0, ms: 0 };
  meters.set(name, meter);
  const fn = () => {
    const start = performance.now();
    meter.lastResult = pass(stream); // kept so the work cannot be optimised away
    meter.ms += performance.now() - start;
    meter.signals += perPass;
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
const COLD_FLOOR = "floor: fresh lists and pulses each signal, no view model";
const COLD = "applySignal + toViewModel per signal, cold";

// Each figure's floor; the floors themselves are not reported.
const FLOOR_OF: Record<string, string> = { [COLD]: COLD_FLOOR };
const FIGURE_NAME: Record<string, string> = {
  "applySignal, view model at the end": "neural.reduce",
  "applySignal + toViewModel per signal, warm": "neural.view_model_per_signal.warm",
  [COLD]: "neural.view_model_per_signal.cold",
};

function report(name: string) {
  const figure = FIGURE_NAME[name];
  if (!figure) return;
  const rate = (m: Meter) => (m.signals * 1000) / m.ms;
  const floorName = FLOOR_OF[name] ?? BASELINE;
  const meter = meters.get(name)!;
  const floor = meters.get(floorName)!;
  const value = rate(meter);
  const floorValue = rate(floor);
  process.stdout.write(
    `[neural bench] ${name}: ${Math.round(value).toLocaleString("en-US")} signals/s over ${meter.signals} signals, ` +
      `${(floorValue / value).toFixed(1)}x the floor's time per signal\n`,
  );
  process.stdout.write(
    JSON.stringify({
      name: figure,
      value,
      unit: "/s",
      floor: floorValue,
      floor_name: floorName,
      ratio: value / floorValue,
      better: "higher",
      min: value,
      median: value,
      max: value,
      runs: 1,
    }) + "\n",
  );
}

// A snapshot whose lists and pulses are new objects, so no cache can hit.
function fresh(snapshot: NeuralSnapshot): NeuralSnapshot {
  return {
    ...snapshot,
    nodes: snapshot.nodes.map((n) => ({ ...n })),
    edges: snapshot.edges.map((e) => ({ ...e })),
    pulses: snapshot.pulses.map((p) => ({ ...p })),
  };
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
  bench(...measured("applySignal + toViewModel per signal, warm", (signals) => reduceAll(signals, toViewModel)));
  bench(
    ...measured(
      COLD_FLOOR,
      (signals) =>
        reduceAll(signals.slice(0, COLD_SIGNALS), (s) => {
          fresh(s);
          return undefined as unknown as NeuralViewModel;
        }),
      COLD_SIGNALS,
    ),
  );
  bench(...measured(COLD, (signals) => reduceAll(signals.slice(0, COLD_SIGNALS), (s) => toViewModel(fresh(s))), COLD_SIGNALS));
});
