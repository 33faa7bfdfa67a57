// Times Node's built-in URL over the inputs of url_bench_inputs.json and
// prints {"ns_per_call": ...}; url_bench runs it for its baseline.
import { readFileSync } from 'node:fs';

const inputs = JSON.parse(readFileSync(new URL('url_bench_inputs.json', import.meta.url), 'utf8'));

function parseAll() {
  let parsed = 0;
  for (const input of inputs) {
    try {
      if (new URL(input).protocol) parsed += 1;
    } catch {
      // refused inputs are part of the workload
    }
  }
  return parsed;
}

const rounds = 20000;
let sink = 0;
for (let i = 0; i < rounds / 4; i += 1) sink += parseAll();  // warm up the JIT
let best = Infinity;
for (let trial = 0; trial < 5; trial += 1) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < rounds; i += 1) sink += parseAll();
  best = Math.min(best, Number(process.hrtime.bigint() - start) / (rounds * inputs.length));
}
console.log(JSON.stringify({ ns_per_call: best, node: process.version, sink }));
