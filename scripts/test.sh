#!/usr/bin/env bash
# Sets up what is missing, checks the format and the page's lint, builds,
# runs clang-tidy's checks, and runs every test: the page's unit and browser
# tests, the native unit tests on the optimised build and under ASan+UBSan
# and ThreadSanitizer, 45 seconds of every fuzz target (side by side), and
# the window tests against the real WebKitGTK window under Xvfb (those of the
# first start, the interview and the downloads also under zh_CN.UTF-8, the
# one of the page's replies also under ASan+UBSan).
#
# The stages run in lanes at once: the page's and the layers' checks; the
# native builds one after the other at the lowest priority; the browser and
# window tests one after the other, and the unit tests one after the other at
# a lower priority than those, each once the build it needs is done (the fuzz
# targets run beside them). So the tests, which leave cores idle, run while
# the next build takes the rest.
# Each stage's output is kept in build/ci-logs/<stage>.log and printed whole,
# in the order below, once the stage is done; the first stage that fails
# stops the others and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
logs=$PWD/build/ci-logs
rm -rf "$logs"
mkdir -p "$logs"
# Priorities: the browser and window tests, which watch a page in real time,
# come first; the unit tests and the fuzz targets next; the builds give way
# to all of them.
build() { nice -n 19 cmake --build "$@" -j "$jobs"; }
unit_tests() { nice -n 10 ctest "$@" -j "$jobs"; }
# Window tests run under Xvfb and a private session bus.
in_window() { dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$@"; }

stage_lint() {
  scripts/format.sh --check
  (cd web && npm run --silent lint)
}

# (ContractCheck, among the native unit tests, holds the handlers and the
# page's bridge to it)
stage_contract() { contract/generate.py check; }

stage_page() {
  (cd web && node tools/check-page-imports.mjs)
  # the console's executables embed the built page (and scripts/package.sh
  # finds it built)
  scripts/build-page.sh
  touch "$logs/page-built.mark"
  (cd web && npx vitest run)
}

stage_layers() { scripts/check-layers.py && scripts/check-json-reads.py && scripts/check-frame-words.py; }

# clang-tidy over the sources that changed since they were last found clean
# (a fresh cache: all of them), once the default build recorded what each
# reads; at the builds' priority.
stage_tidy() { nice -n 19 scripts/check-tidy.py --jobs "$jobs"; }

stage_default_build() {
  cmake --preset default >/dev/null
  # what the browser checks start first: they need no built page
  build --preset default --target orvik-interview-service yaskel_server
  touch "$logs/services-built.mark"
  await_mark page-built
  build --preset default
}

# once the project's own services are built: browser checks may start them
stage_browser() { (cd web && ORVIK_BUILD_DIR="$PWD/../build/default" node e2e/run.mjs); }

# Everything but the window and package tests: a test no label names still runs here.
stage_unit() { unit_tests --preset default -LE 'window|package'; }

stage_asan_build() {
  cmake --preset asan >/dev/null
  build --preset asan
}
stage_asan_unit() { ASAN_OPTIONS=detect_leaks=1 unit_tests --preset asan; }

stage_tsan_build() {
  cmake --preset tsan >/dev/null
  build --preset tsan
}
stage_tsan_unit() { TSAN_OPTIONS=halt_on_error=1 unit_tests --preset tsan; }

stage_fuzz_build() { FUZZ_BUILD_ONLY=1 FUZZ_BUILD_JOBS=$jobs nice -n 19 scripts/fuzz.sh; }
# beside the window tests, which leave cores idle
stage_fuzz() { FUZZ_BUILD_JOBS=$jobs nice -n 10 scripts/fuzz.sh 45; }

stage_window() { in_window ctest --test-dir build/default -L window --output-on-failure -j 4; }
# A Chinese desktop: the first start, the interview and the downloads again
# under zh_CN.UTF-8 (GTK then picks another input method and speaks Chinese).
stage_window_zh() {
  LANG=zh_CN.UTF-8 in_window ctest --test-dir build/default -L window --output-on-failure -j 4 \
    -R '^(FirstRun|FirstWindow|InterviewTab|InputMethod|SaveDialog|TaskBoardTab)\.|Journeys\.|^LocalAgentTab\.StartedByTheConsole'
}
# The Debian packages made by scripts/package.sh (the README's command, run
# by the tests' PackageBuild), checked as Debian does, installed into
# roots of their own (dpkg --root beside the system's status of what they
# depend on: no chroot to build), started and updated under Xvfb.
stage_package() { in_window ctest --test-dir build/default -L package --output-on-failure; }
stage_asan_window() { in_window ctest --test-dir build/asan -L window -R '^ScriptReplies\.' --output-on-failure; }

# after both: the browser check tab-layout and the window test Layout keep what they saw
stage_engines() { (cd web && node e2e/engines.mjs); }

# The printed order, with each stage's heading.
order=(lint contract page layers default_build tidy browser unit asan_build asan_unit tsan_build tsan_unit fuzz_build fuzz
  window window_zh package asan_window engines)
declare -A title=(
  [lint]="format and lint: the C++ and the page as the committed formatters write them, the page's lint"
  [contract]="contract: the description of every command and app event reads whole"
  [page]="page: import layers, type check, build, unit tests"
  [layers]="native: includes only point down the layers; JSON is read only through core's reader"
  [default_build]="native: default build"
  [tidy]="native: clang-tidy (.clang-tidy) over the sources changed since they were last found clean"
  [browser]="page: browser tests"
  [unit]="native: unit tests (optimised build)"
  [asan_build]="native: ASan + UBSan build"
  [asan_unit]="native: unit tests (ASan + UBSan)"
  [tsan_build]="native: ThreadSanitizer build"
  [tsan_unit]="native: unit tests (ThreadSanitizer)"
  [fuzz_build]="native: fuzz targets build (libFuzzer + ASan + UBSan)"
  [fuzz]="native: fuzz targets (libFuzzer + ASan + UBSan, 45 s side by side)"
  [window]="native: window and integration tests (Xvfb, private session bus)"
  [window_zh]="native: the first start, the interview and the downloads in the real window under zh_CN.UTF-8"
  [package]="native: the Debian packages: lintian, desktop-file-validate, appstreamcli, manual pages; installed, started, updated and removed in a root of their own (Xvfb)"
  [asan_window]="native: the page's replies in the real window (ASan + UBSan)"
  [engines]="page: every view the same in WebKitGTK and Chromium"
)

# stage ID: runs stage_ID with errexit, its output in $logs/ID.log, and
# writes $logs/ID.status ("<exit status> <seconds>"); a failure also writes
# $logs/failed, which stops the lanes waiting on a mark.
stage() {
  local id=$1 start=$SECONDS status=0
  set +e
  (
    set -e
    "stage_$id"
    # the processor time of the stage's programs, for the summary
    times >"$logs/$id.cpu"
  ) >"$logs/$id.log" 2>&1 </dev/null
  status=$?
  set -e
  echo "$status $((SECONDS - start))" >"$logs/$id.status"
  if ((status != 0)); then
    touch "$logs/failed"
    return "$status"
  fi
  touch "$logs/$id.mark"
}

# await_mark NAME...: waits until each mark is made; fails once a stage has.
await_mark() {
  local name
  for name; do
    until [[ -f "$logs/$name.mark" ]]; do
      [[ -f "$logs/failed" ]] && return 1
      sleep 1
    done
  done
}

lane_checks() {
  stage page
  stage lint
  stage contract
  stage layers
  await_mark default_build
  stage tidy
}

lane_builds() {
  stage default_build
  stage fuzz_build
  stage asan_build
  stage tsan_build
}

# The two test lanes share nothing but the machine; within one, the tests
# that start the local agent on its fixed ports take a lock on them.
lane_windows() {
  await_mark page services-built
  stage browser
  await_mark default_build
  stage window
  stage package
  stage engines
  stage window_zh
  await_mark asan_build
  stage asan_window
}

lane_units() {
  await_mark default_build
  stage unit
  await_mark asan_build
  stage asan_unit
  await_mark tsan_build
  stage tsan_unit
}

lane_fuzz() {
  await_mark fuzz_build unit
  stage fuzz
}

# The test lanes each run in a network namespace of their own, loopback up,
# where one can be made (it takes root): the local agent's ports 8860-8870
# are fixed, and a console of the user's own may have its agent there.
# (A user namespace would give one to anyone, but in it the folders of root
# belong to no one it knows, and the agent's placement rule rightly refuses
# them.)
private_net=()
if unshare -n true 2>/dev/null; then
  private_net=(unshare -n)
else
  echo "test: no network namespace of its own without root: the tests of the local agent's ports 8860-8870 share this one" >&2
fi
# Each lane runs in a session, so a process group, of its own, to be stopped
# whole, and takes the functions and settings above with it.
export logs jobs
# shellcheck disable=SC2046 # the names are words
export -f build unit_tests in_window stage await_mark $(compgen -A function stage_) $(compgen -A function lane_)
lanes=()
for lane in checks builds windows units fuzz; do
  net=()
  [[ $lane == windows || $lane == units ]] && net=("${private_net[@]}")
  setsid "${net[@]}" bash -c "set -euo pipefail; ${net:+ip link set lo up;} lane_$lane" </dev/null &
  lanes+=($!)
done
# Asked first, then made to, after a few seconds (a browser check closes its
# browser on the way out).
stop_lanes() {
  local pid
  for pid in "${lanes[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  for _ in {1..10}; do
    kill -0 -- "${lanes[@]/#/-}" 2>/dev/null || break
    sleep 0.5
  done
  for pid in "${lanes[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
  for pid in "${lanes[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_lanes EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

show() {
  local id=$1 status seconds cpu="?"
  read -r status seconds <"$logs/$id.status"
  echo "== ${title[$id]}"
  cat "$logs/$id.log"
  if ((status == 0)); then
    # its second line, "<user>m<s>s <system>m<s>s": the stage's programs
    [[ -f "$logs/$id.cpu" ]] &&
      cpu=$(tail -1 "$logs/$id.cpu" | awk '{ split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }')
    summary+=("$(printf '%5d s, %6s s of processor time  %s' "$seconds" "$cpu" "$id")")
  else
    echo "FAILED: ${title[$id]} (exit status $status after $seconds s; log in build/ci-logs/$id.log)"
  fi
  return "$status"
}

summary=()
start=$SECONDS
for id in "${order[@]}"; do
  until [[ -f "$logs/$id.status" ]]; do
    if ! kill -0 "${lanes[@]}" 2>/dev/null && [[ ! -f "$logs/$id.status" ]]; then
      echo "== ${title[$id]}: never ran (a lane ended before it)" >&2
      touch "$logs/failed"
    fi
    if [[ -f "$logs/failed" ]]; then
      # a stage further on failed: stop the rest, then show every stage that ended
      stop_lanes
      for rest in "${order[@]}"; do
        [[ -f "$logs/$rest.status" && ! -f "$logs/$rest.shown" ]] && { show "$rest" || true; }
        [[ -f "$logs/$rest.status" ]] || echo "== ${title[$rest]}: stopped"
      done
      exit 1
    fi
    sleep 1
  done
  touch "$logs/$id.shown"
  if ! show "$id"; then
    stop_lanes
    exit 1
  fi
done
for pid in "${lanes[@]}"; do wait "$pid"; done
trap - EXIT

echo "== every stage passed in $((SECONDS - start)) s; each stage took (the lanes overlap):"
printf '%s\n' "${summary[@]}"
