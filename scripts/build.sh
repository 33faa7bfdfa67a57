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

scripts/build-page.sh

# every preset builds in build/<preset> (CMakePresets.json)
[[ -f build/"$preset"/build.ninja ]] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" ${targets[@]+--target "${targets[@]}"}
