#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer under ASan + UBSan (the
# fuzz preset, Debian's clang).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Each target (all of them unless named) runs SECONDS (default 600) from its
# seeds and its kept corpus, build/fuzz/corpus/<target>, which grows from run
# to run. The targets run side by side, one process each. A finding is
# written to build/fuzz/findings/<target>/ and fails the run; replay one with
# `build/fuzz/<executable> <file>`. The output of each run is in
# build/fuzz/logs/<target>.log. With FUZZ_BUILD_ONLY=1 it builds the targets
# and runs none.
set -euo pipefail
cd "$(dirname "$0")/.."

# One line per target: its build target, its executable (under build/fuzz),
# its seed folder (from the top of the tree: generated ones under
# build/fuzz), then its libFuzzer options.
TARGETS=(
  "orvik_clip_decoder_fuzz services/interview/orvik_clip_decoder_fuzz build/fuzz/services/interview/clip-seeds -max_len=131072 -timeout=20"
  "orvik_multipart_fuzz services/interview/orvik_multipart_fuzz services/interview/tests/fuzz/multipart-seeds -max_len=4096 -timeout=20"
  "orvik_request_fuzz services/tests/orvik_request_fuzz build/fuzz/services/tests/request-seeds -max_len=262144 -timeout=30"
  "orvik_url_fuzz foundation/tests/orvik_url_fuzz build/fuzz/foundation/tests/url-seeds -max_len=1024 -timeout=20"
  "orvik_sse_fuzz foundation/tests/orvik_sse_fuzz foundation/tests/fuzz/sse-seeds -max_len=8192 -timeout=20"
  "orvik_json_fuzz desktop/tests/fuzz/orvik_json_fuzz desktop/tests/fuzz/json-seeds -max_len=8192 -timeout=20"
  "orvik_base64_fuzz foundation/tests/orvik_base64_fuzz foundation/tests/fuzz/base64-seeds -max_len=4096 -timeout=20"
  "orvik_redact_fuzz desktop/tests/fuzz/orvik_redact_fuzz desktop/tests/fuzz/redact-seeds -max_len=4096 -timeout=20"
)

seconds=${1:-600}
[[ $# -gt 0 ]] && shift
wanted=("$@")
build=build/fuzz

chosen=()
for line in "${TARGETS[@]}"; do
  read -r name _ <<<"$line"
  if ((${#wanted[@]} == 0)) || [[ " ${wanted[*]} " == *" $name "* ]]; then chosen+=("$line"); fi
done
if ((${#chosen[@]} == 0)); then
  echo "fuzz: no target named ${wanted[*]}" >&2
  exit 2
fi

names=()
for line in "${chosen[@]}"; do
  read -r name _ <<<"$line"
  names+=("$name")
done
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${FUZZ_BUILD_JOBS:-6}" --target "${names[@]}"
[[ "${FUZZ_BUILD_ONLY:-}" == 1 ]] && exit 0

echo "fuzz: ${names[*]} for ${seconds}s each, side by side"
pids=()
for line in "${chosen[@]}"; do
  read -r name executable seeds options <<<"$line"
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  mkdir -p "$corpus" "$findings" "$build/logs"
  # shellcheck disable=SC2086 # the options are words
  "$build/$executable" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
    $options "$corpus" "$seeds" >"$build/logs/$name.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!chosen[@]}"; do
  read -r name _ <<<"${chosen[$i]}"
  log=$build/logs/$name.log
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz: $name: ${runs:-?} runs, ${speed:-?} exec/s, no finding"
  else
    echo "fuzz: $name found a fault (in $build/findings/$name/):" >&2
    grep -A 40 -E '^==[0-9]+==|^SUMMARY|deadly signal|fuzz: |Test unit written' "$log" | tail -60 >&2
    status=1
  fi
done
exit $status
