#!/usr/bin/env bash
# Builds the page and then the native side with the given CMake preset
# (default: "default"). The page's build output is embedded in the executable.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

(cd web && npm run --silent build)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
