#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer under ASan + UBSan (the
# fuzz preset, Debian's clang).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Each target (all of them unless named) runs SECONDS (default 600) from its
# seeds and its kept corpus, build/fuzz/corpus/<target>, which grows from run
# to run. A finding is written to build/fuzz/findings/<target>/ and fails the
# run; replay one with `build/fuzz/<executable> <file>`. The output of each
# run is in build/fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

# One line per target: its build target, its executable and its seed folder
# (both under build/fuzz), then its libFuzzer options.
TARGETS=(
  "orvik_clip_decoder_fuzz services/interview/orvik_clip_decoder_fuzz services/interview/clip-seeds -max_len=131072 -timeout=20"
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

status=0
for line in "${chosen[@]}"; do
  read -r name executable seeds options <<<"$line"
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  log=$build/logs/$name.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "fuzz: $name for ${seconds}s"
  # shellcheck disable=SC2086 # the options are words
  if "$build/$executable" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/" \
    $options "$corpus" "$build/$seeds" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || true
  else
    echo "fuzz: $name found a fault (in $findings/):" >&2
    grep -A 40 -E '^==[0-9]+==|^SUMMARY|deadly signal|Test unit written' "$log" | tail -60 >&2
    status=1
  fi
done
exit $status
