// Times Node's built-in URL over the inputs of url_bench_inputs.json that it
// accepts (an input that throws costs an exception, which would make the
// floor look slow) and prints {"inputs", "calls", "seconds"} of one timed
// loop after a warm-up; url_bench runs it once per round as its floor.
import { readFileSync } from 'node:fs';

const all = JSON.parse(readFileSync(new URL('url_bench_inputs.json', import.meta.url), 'utf8'));
const inputs = all.filter((input) => {
  try {
    return Boolean(new URL(input).href);
  } catch {
    return false;
  }
});

function parseAll() {
  let length = 0;
  for (const input of inputs) length += new URL(input).href.length;
  return length;
}

const rounds = 20000;
let sink = 0;
for (let i = 0; i < rounds / 4; i += 1) sink += parseAll(); // warm up the JIT
const start = process.hrtime.bigint();
for (let i = 0; i < rounds; i += 1) sink += parseAll();
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(JSON.stringify({ inputs: inputs.length, calls: rounds * inputs.length, seconds, sink }));
