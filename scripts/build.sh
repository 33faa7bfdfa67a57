#!/usr/bin/env bash
# Builds the page and then the native side with the given CMake preset
# (default: "default"): every target, or only the TARGETs named. The page's
# build output is embedded in the executable.
#   scripts/build.sh [PRESET [TARGET...]]
# What has not changed is not built again: the page only when one of its
# inputs is newer than its last build, the native side as Ninja decides,
# configured only when its build folder is new (the build itself configures
# again when a build file changed).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
targets=("${@:2}")

# Everything the page's build reads: its sources and settings, its
# installed packages (their stamp), the contract its bridge is generated
# from and the version.
page_stamp=build/.page-built
page_changed() {
  [[ -f "$page_stamp" && -d web/dist ]] || return 0
  [[ -n "$(find web contract VERSION web/node_modules/.orvik-installed-lock \
    \( -path web/node_modules -o -path web/dist -o -path web/test-results \) -prune \
    -o -newer "$page_stamp" -print -quit)" ]]
}
if page_changed; then
  mkdir -p build
  touch "$page_stamp.next"
  (cd web && npm run --silent build)
  # the inputs as they were when the build began: a change made meanwhile builds again
  mv "$page_stamp.next" "$page_stamp"
fi

# every preset builds in build/<preset> (CMakePresets.json)
[[ -f build/"$preset"/build.ninja ]] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" ${targets[@]+--target "${targets[@]}"}
