#!/usr/bin/env bash
# Builds the page into web/dist, which the console's executables embed, when
# one of its inputs is newer than its last build (or it was never built).
#   scripts/build-page.sh
set -euo pipefail
cd "$(dirname "$0")/.."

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
