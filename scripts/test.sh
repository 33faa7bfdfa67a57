#!/usr/bin/env bash
# Sets up what is missing, checks the format and the page's lint, builds, and
# runs every test: the page's unit and browser tests, the native unit tests on
# the optimised build and under ASan+UBSan and ThreadSanitizer, 45 seconds of
# every fuzz target (side by side), and the window tests against the real
# WebKitGTK window under Xvfb (the one of the page's replies also under
# ASan+UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
export WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1

echo "== format and lint: the C++ and the page as the committed formatters write them, the page's lint"
scripts/format.sh --check
(cd web && npm run --silent lint)

# (ContractCheck, among the native unit tests, holds the handlers and the
# page's bridge to it)
echo "== contract: the description of every command and app event reads whole"
contract/generate.py check

echo "== page: import layers, type check, build, unit tests"
(cd web && node tools/check-page-imports.mjs && npm run --silent build && npx vitest run)

echo "== native: includes only point down the layers"
scripts/check-layers.py

echo "== native: default build"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"

# after the native build: browser checks may start the project's own services
echo "== page: browser tests"
(cd web && ORVIK_BUILD_DIR="$PWD/../build/default" node e2e/run.mjs)

# Everything but the window tests: a test no label names still runs here.
echo "== native: unit tests (optimised build)"
ctest --preset default -LE window -j "$jobs"

echo "== native: unit tests (ASan + UBSan)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 ctest --preset asan -j "$jobs"

echo "== native: unit tests (ThreadSanitizer)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j "$jobs"

echo "== native: fuzz targets (libFuzzer + ASan + UBSan, 45 s side by side)"
FUZZ_BUILD_JOBS=$jobs scripts/fuzz.sh 45

echo "== native: window and integration tests (Xvfb, private session bus)"
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir build/default -L window --output-on-failure -j 4

echo "== native: the page's replies in the real window (ASan + UBSan)"
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --test-dir build/asan -L window -R '^ScriptReplies\.' --output-on-failure

# after both: the browser check tab-layout and the window test Layout keep what they saw
echo "== page: every view the same in WebKitGTK and Chromium"
(cd web && node e2e/engines.mjs)
