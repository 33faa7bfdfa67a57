#!/usr/bin/env bash
# Runs every benchmark and prints each figure with its floor and ratio. The
# JSON line of every figure (name, value, unit, floor, ratio, min, median,
# max, runs) is also collected in build/bench/figures.jsonl, the load average
# before and after each benchmark in build/bench/load.tsv, and the whole run
# is written up in docs/benchmarks.md (machine, load, every figure).
#   scripts/bench.sh [FILTER]   only benchmarks whose file name holds FILTER
#                               (the report is then left as it was)
#   scripts/bench.sh drawing    the drawing benchmarks alone (the preview's,
#                               pinned to ORVIK_BENCH_PREVIEW_CPUS, by default
#                               the last four processors, and the real
#                               window's, on orvik-desktop itself; 5 rounds of
#                               20 s each, about an hour): their rows go into
#                               docs/benchmarks.md in place of the earlier ones
#   scripts/bench.sh soak [--minutes N] [--rate R]
#                               the neural soak alone (30 min by default);
#                               never part of a whole run: its figures go
#                               into docs/benchmarks.md, and the next whole
#                               run's report takes them too
#   scripts/bench.sh monkey [--minutes N] [--seed S] [--tolerate CHECK,...]
#                               the monkey soak alone (10 min by default):
#                               the real window used at random over every
#                               tab; a run that passes puts its figures
#                               into docs/benchmarks.md, and the next whole
#                               run's report takes them too
#   scripts/bench.sh floors     the figures last found below their floors,
#                               alone (a few minutes): printed frames, the
#                               start-up (first paint and content, load's end),
#                               neural frames in the first seconds after a page
#                               load and a turn through the console; their rows
#                               go into docs/benchmarks.md in place of earlier ones
# ORVIK_BENCH_ROUNDS / ORVIK_BENCH_WARMUP change the rounds of the native ones
# (ORVIK_BENCH_ROUNDS those of the drawing benchmarks too).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh >/dev/null
filter="${1:-}"
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1

(cd web && npm run --silent build >/dev/null)
cmake --preset default >/dev/null
# the monkey soak runs the driven console, the interview service (with its
# recording) and the local agent, the neural soak the driven console: only
# those are built for them
if [[ "$filter" == monkey ]]; then
  targets=(--target orvik-desktop-driven orvik-interview-service yaskel_server orvik_iv_fixtures)
elif [[ "$filter" == soak ]]; then
  targets=(--target orvik-desktop-driven)
elif [[ "$filter" == drawing ]]; then
  # the console itself, driven by the preloaded driver; the real window's floor pages open in a window
  # of their own; an interview at rest needs the service
  targets=(--target orvik-desktop orvik-driver-preload floor_window orvik-interview-service)
elif [[ "$filter" == floors ]]; then
  targets=(--target orvik-cmd orvik-interview-service cmd_frames_bench cmd_frames_floor turn_stream_bench
           orvik-desktop orvik-desktop-driven orvik-desktop-testpage startup_floor first_frame_probe)
else
  targets=()
fi
cmake --build --preset default -j "${ORVIK_BENCH_JOBS:-$(nproc)}" "${targets[@]}" >/dev/null

if [[ "$filter" == soak ]]; then
  # its figures wait in build/bench/soak.jsonl for the next whole run's report
  shift
  mkdir -p build/bench
  set +e
  /usr/bin/python3 bench/neural_soak.py build/default "$@" | tee build/bench/soak.log
  status=${PIPESTATUS[0]}
  set -e
  grep '^{.*"name"' build/bench/soak.log > build/bench/soak.jsonl || true
  # a soak that failed on memory or frames has its figures written up too
  if [[ -s build/bench/soak.jsonl ]]; then
    /usr/bin/python3 bench/report.py --soak build/bench/soak.jsonl docs/benchmarks.md
    echo "report: docs/benchmarks.md (soak)"
  fi
  exit "$status"
fi

if [[ "$filter" == monkey ]]; then
  # its figures wait in build/bench/monkey.jsonl for the next whole run's report
  shift
  mkdir -p build/bench
  set +e
  /usr/bin/python3 bench/monkey.py build/default "$@" | tee build/bench/monkey.log
  status=${PIPESTATUS[0]}
  set -e
  grep '^{.*"name"' build/bench/monkey.log > build/bench/monkey.jsonl || true
  if [[ "$status" == 0 ]]; then
    /usr/bin/python3 bench/report.py --monkey build/bench/monkey.jsonl docs/benchmarks.md
    echo "report: docs/benchmarks.md (monkey soak)"
  fi
  exit "$status"
fi

out=build/bench/figures.jsonl
load=build/bench/load.tsv
mkdir -p build/bench
: > "$out"
: > "$load"
# Readable lines to the terminal, JSON lines to the terminal and the file.
collect() { tee >(grep '^{.*"name"' >> "$out"); }
# One benchmark: its name, then the command; the load around it is noted.
run() {
  local name=$1
  shift
  [[ "$name" == *"$filter"* ]] || return 0
  echo "== $name"
  local before
  before=$(cut -d' ' -f1 /proc/loadavg)
  "$@" | collect
  printf '%s\t%s\t%s\n' "$name" "$before" "$(cut -d' ' -f1 /proc/loadavg)" >> "$load"
}

if [[ "$filter" == floors ]]; then
  filter=""
  run cmd_frames_bench build/default/bench/cmd_frames_bench
  run startup_bench.py /usr/bin/python3 bench/startup_bench.py build/default
  run first_seconds_bench.py /usr/bin/python3 bench/first_seconds_bench.py build/default
  run "turn_stream_bench (turn.service)" build/default/bench/turn_stream_bench turn.service
  /usr/bin/python3 bench/report.py --rows "$out" "$load" docs/benchmarks.md floors
  echo "report: docs/benchmarks.md (floors)"
  exit 0
fi

for bench in build/default/bench/*_bench; do
  run "$(basename "$bench")" "$bench"
done
for script in bench/startup_bench.py bench/second_start_bench.py bench/event_delivery_bench.py bench/first_seconds_bench.py \
  bench/window_drawing_bench.py; do
  run "$(basename "$script")" /usr/bin/python3 "$script" build/default
done
for page in bench/*_bench.mjs; do
  # page_bench.mjs is what they share; a page script named like a native
  # benchmark is that one's floor
  [[ "$page" == bench/page_bench.mjs || -e "build/default/bench/$(basename "$page" .mjs)" ]] && continue
  # the preview's drawing on a few processors of its own, as a person's machine gives it
  pin=()
  [[ "$page" == bench/drawing_cpu_bench.mjs ]] && pin=(taskset -c "${ORVIK_BENCH_PREVIEW_CPUS:-$(($(nproc) - 4))-$(($(nproc) - 1))}")
  run "$(basename "$page")" "${pin[@]}" bash -c 'cd web && node "../$1"' page "$page"
done
page_bench() { (cd web && npx vitest bench --run neural/model/reduce.bench.ts 2>/dev/null) | grep -E '^\{|^\[neural bench\]' | sed 's/^\[neural bench\] //'; }
run reduce.bench.ts page_bench
echo "figures: $out ($(wc -l < "$out") lines)"
if [[ "$filter" == drawing ]]; then
  /usr/bin/python3 bench/report.py --drawing "$out" "$load" docs/benchmarks.md
  echo "report: docs/benchmarks.md (drawing)"
elif [[ -z "$filter" ]]; then
  /usr/bin/python3 bench/report.py "$out" "$load" build/bench/soak.jsonl build/bench/monkey.jsonl > docs/benchmarks.md
  echo "report: docs/benchmarks.md"
fi
