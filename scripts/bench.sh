#!/usr/bin/env bash
# Runs every benchmark and prints each figure with its floor and ratio. The
# JSON line of every figure (name, value, unit, floor, ratio, min, median,
# max, runs) is also collected in build/bench/figures.jsonl.
#   scripts/bench.sh [FILTER]   only benchmarks whose file name holds FILTER
# ORVIK_BENCH_ROUNDS / ORVIK_BENCH_WARMUP change the rounds of the native ones.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
filter="${1:-}"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1

(cd web && npm run --silent build >/dev/null)
cmake --preset default >/dev/null
cmake --build --preset default -j "${ORVIK_BENCH_JOBS:-$(nproc)}" >/dev/null

out=build/bench/figures.jsonl
mkdir -p build/bench
: > "$out"
# Readable lines to the terminal, JSON lines to the terminal and the file.
collect() { tee >(grep '^{' >> "$out"); }

for bench in build/default/bench/*_bench; do
  [[ "$bench" == *"$filter"* ]] || continue
  echo "== $(basename "$bench")"
  "$bench" | collect
done
for script in bench/startup_bench.py bench/event_delivery_bench.py; do
  [[ "$script" == *"$filter"* ]] || continue
  echo "== $(basename "$script")"
  /usr/bin/python3 "$script" build/default | collect
done
if [[ "reduce.bench" == *"$filter"* ]]; then
  echo "== web/lib/neural/reduce.bench.ts"
  (cd web && npx vitest bench --run lib/neural/reduce.bench.ts 2>/dev/null) | grep -E '^\{|^\[neural bench\]' | sed 's/^\[neural bench\] //' | collect
fi
if [[ "neural_tab_bench" == *"$filter"* ]]; then
  echo "== bench/neural_tab_bench.mjs"
  (cd web && node ../bench/neural_tab_bench.mjs) | collect
fi
echo "figures: $out ($(wc -l < "$out") lines)"
